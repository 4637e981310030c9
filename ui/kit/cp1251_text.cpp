#include "ui/kit/cp1251_text.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace ovistat::ui {
namespace {

constexpr char kReplacement = '?';
// What the converter puts for a character it cannot map.
constexpr char kSubstitute = '\x1a';

}  // namespace

QString FromCp1251(std::string_view bytes) {
    static QStringDecoder decoder("windows-1251", QStringConverter::Flag::Stateless);
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string ToCp1251(const QString& text) {
    static QStringEncoder encoder("windows-1251", QStringConverter::Flag::Stateless);
    const QByteArray whole = encoder.encode(text);
    if (!whole.contains(kSubstitute)) return whole.toStdString();

    // The converter marks a missing character with SUB rather than "?", and a real SUB in the
    // text looks the same; so only this slow path goes one code point at a time to tell them
    // apart.
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QStringView one = QStringView(text).mid(i, length);
        const QByteArray bytes = encoder.encode(one);
        const bool real_sub = length == 1 && one[0].unicode() == 0x1a;
        if (bytes.size() == 1 && (bytes[0] != kSubstitute || real_sub)) {
            out.push_back(bytes[0]);
        } else {
            out.push_back(kReplacement);
        }
        i += length;
    }
    return out;
}

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace ovistat::ui
