#include "ui/kit/app_look.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QStringList>
#include <QStyleOptionButton>
#include <QTranslator>
#include <cstdio>

#include "ui/kit/cp1251_text.h"
#include "ui/kit/cursor_blink_rest.h"
#include "ui/kit/ui_texts.h"

namespace ovistat::ui {
namespace {

constexpr int kPixelSize = 11;       // Tahoma 8 pt, height -11
constexpr int kLabelPixelSize = 19;  // height -19
constexpr int kSmallestPixelSize = 8;

QRect CaptionArea(const QAbstractButton& control, QSize size) {
    QStyleOptionButton option;
    option.initFrom(&control);
    option.rect = QRect(QPoint(0, 0), size);
    option.text = control.text();
    if (qobject_cast<const QCheckBox*>(&control) != nullptr) {
        return control.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &control);
    }
    // The push button's contents lose the bevel and the margin the style keeps around a caption.
    const int margin = control.style()->pixelMetric(QStyle::PM_ButtonMargin, &option, &control);
    QRect area = control.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &control);
    return area.adjusted(margin / 3, 0, -margin / 3, 0);
}

void DrawIcon(QPainter& p, int side) {
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = side;
    // The egg: a wider lower half and a narrower, taller upper one.
    QPainterPath egg;
    const qreal cx = s * 0.44;
    const qreal bottom = s * 0.94;
    const qreal top = s * 0.06;
    const qreal half = s * 0.34;
    egg.moveTo(cx, top);
    egg.cubicTo(cx + half * 0.95, top, cx + half * 1.05, bottom - s * 0.2, cx, bottom);
    egg.cubicTo(cx - half * 1.05, bottom - s * 0.2, cx - half * 0.95, top, cx, top);
    QLinearGradient shell(0, 0, s, s);
    shell.setColorAt(0, QColor(255, 244, 214));
    shell.setColorAt(1, QColor(222, 186, 128));
    p.setPen(QPen(QColor(140, 100, 50), qMax(1.0, s / 24)));
    p.setBrush(shell);
    p.drawPath(egg);

    // The thermometer in front of the egg's right side.
    const qreal tx = s * 0.76;
    const qreal tube_w = s * 0.12;
    const QRectF tube(tx - tube_w / 2, s * 0.12, tube_w, s * 0.62);
    const qreal bulb_r = s * 0.11;
    const QPointF bulb(tx, s * 0.80);
    p.setPen(QPen(QColor(60, 60, 60), qMax(1.0, s / 32)));
    p.setBrush(Qt::white);
    p.drawRoundedRect(tube, tube_w / 2, tube_w / 2);
    p.drawEllipse(bulb, bulb_r, bulb_r);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(210, 30, 30));
    p.drawRect(QRectF(tx - tube_w / 4, s * 0.40, tube_w / 2, s * 0.40));
    p.drawEllipse(bulb, bulb_r * 0.7, bulb_r * 0.7);
}

}  // namespace

QFont ApplicationFont() {
    QFont font;
    if (QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) {
        font = QFont(QStringLiteral("Tahoma"));
    } else {
        font = QFont(QStringLiteral("DejaVu Sans"));
        font.setStretch(QFont::SemiCondensed);
    }
    font.setPixelSize(kPixelSize);
    return font;
}

QFont StatusLabelFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(kLabelPixelSize);
    return font;
}

void FitCaption(QAbstractButton& control, QSize size) {
    QFont font = control.font();
    int pixels = font.pixelSize() > 0 ? font.pixelSize() : kPixelSize;
    const int available = CaptionArea(control, size).width();
    while (pixels > kSmallestPixelSize &&
           QFontMetrics(font).horizontalAdvance(control.text()) > available) {
        font.setPixelSize(--pixels);
    }
    if (font != control.font()) control.setFont(font);
}

QIcon WindowIcon() {
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        DrawIcon(painter, side);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void SetUpApplication(QApplication& application) {
    const QString title = FromUtf8(texts::kApplicationTitle);
    // The name only: a display name would be appended to every window title on X11, and the
    // window's caption is "Мікроклімат" alone.
    application.setApplicationName(title);
    // Qt's own dialogs and buttons (the file dialogs, the overwrite question, Yes and No) speak
    // Ukrainian like every caption of ours, whatever the system's locale; where Qt's
    // translations are not installed they stay in English.
    auto* translator = new QTranslator(&application);
    if (translator->load(QLocale(QLocale::Ukrainian, QLocale::Ukraine), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
    application.setFont(ApplicationFont());
    application.setWindowIcon(WindowIcon());
    new CursorBlinkRest(&application);
}

bool RefuseLeftoverArguments(const QString& usage) {
    const QStringList left = QCoreApplication::arguments().mid(1);
    if (left.isEmpty()) return false;
    std::fprintf(stderr, "невідомі параметри: %s\n%s", left.join(u' ').toLocal8Bit().constData(),
                 usage.toLocal8Bit().constData());
    return true;
}

}  // namespace ovistat::ui
