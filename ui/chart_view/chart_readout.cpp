/*
 * Each call to Show rebuilds the text, sizes the label to it and only then places line and label,
 * since the placing needs the label's new size. The same entries are written twice, as rich text
 * for the label and as plain text kept in text_. Hide leaves text_ as it was.
 */
#include "ui/chart_view/chart_readout.h"

#include <qcustomplot.h>

#include <QFrame>
#include <QLabel>
#include <algorithm>

namespace ovistat::ui {

ChartReadout::ChartReadout(QCustomPlot& plot)
    : QObject(&plot), plot_(plot), label_(new QLabel(&plot)), line_(new QFrame(&plot)) {
    label_->setObjectName("chartReadout");
    label_->setTextFormat(Qt::RichText);
    label_->setAutoFillBackground(true);
    label_->setFrameShape(QFrame::Box);
    label_->setMargin(2);
    QPalette palette = label_->palette();
    palette.setColor(QPalette::Window, QColor(255, 255, 225));
    label_->setPalette(palette);
    line_->setFrameShape(QFrame::VLine);
    line_->setStyleSheet("color: rgb(160, 160, 160);");
    line_->setFixedWidth(1);
    // The mouse goes on reaching the plot, for zooming and panning.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    line_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Hidden explicitly, or both would appear together with the plot.
    label_->hide();
    line_->hide();
}

void ChartReadout::Show(const QPoint& at, const QString& x_text,
                        const std::vector<Entry>& entries) {
    QString html = "<b>" + x_text.toHtmlEscaped() + "</b>";
    text_ = x_text;
    for (const Entry& e : entries) {
        // One arg call with all three strings, so a "%1" inside a title is not substituted again.
        html += QString("<br><span style=\"color:%1\">&#9632;</span> %2: %3")
                    .arg(e.colour.name(), e.title.toHtmlEscaped(), e.value.toHtmlEscaped());
        text_ += "\n" + e.title + "\t" + e.value;
    }
    label_->setText(html);
    label_->setAccessibleName(text_);
    label_->adjustSize();
    const QRect area = plot_.axisRect()->rect();
    line_->setGeometry(at.x(), area.top(), 1, area.height());
    // Beside the cursor, on whichever side leaves it inside the plot.
    QPoint place = at + QPoint(12, 12);
    // In a plot 400 wide, a label of 100 at cursor X 350 would end at 462, so it goes to 238.
    if (place.x() + label_->width() > plot_.width()) place.setX(at.x() - 12 - label_->width());
    if (place.y() + label_->height() > plot_.height()) place.setY(at.y() - 12 - label_->height());
    // Where neither side has room, the label's top left corner stays visible.
    place.setX(std::max(0, place.x()));
    place.setY(std::max(0, place.y()));
    label_->move(place);
    line_->show();
    label_->show();
    label_->raise();
}

void ChartReadout::Hide() {
    label_->hide();
    line_->hide();
}

bool ChartReadout::Shown() const {
    // Also false while the plot itself is not visible.
    return label_->isVisible();
}

QString ChartReadout::Text() const {
    return text_;
}

}  // namespace ovistat::ui
