#include "ui/kit/plain_text.h"

namespace ovistat::ui {

QString PlainToolTip(const QString& text) {
    if (text.isEmpty()) return {};
    // Escaped inside markup of our own: the tooltip is rich text whose only content is the text.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

}  // namespace ovistat::ui
