// ovistat-snapshot: renders both windows at their design sizes to PNG files, to look at the
// layout without a display:
//
//   QT_QPA_PLATFORM=offscreen build/tests/ui/ovistat-snapshot OUT_DIR [WIDTH_GROW HEIGHT_GROW]
//
// writes OUT_DIR/ovistat-table.png, ovistat-chart.png and ovistat-compact.png, then
// ovistat-chart-live.png and ovistat-compact-live.png with a generated stream on the chart,
// every series shown (both value axes) and the readout at the middle of the chart; with the two
// numbers the windows are that much larger than designed, to see how the layout grows.
#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <cmath>
#include <cstdio>

#include <qcustomplot.h>

#include "ui/chart_widget.h"

#include "tests/ui/window_rig.h"
#include "ui/application.h"
#include "ui/form1.h"
#include "variant/variant_profile.h"

namespace {

bool Save(QWidget& window, const QString& path) {
    QApplication::processEvents();
    const bool ok = window.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toLocal8Bit().constData());
    return ok;
}

// A day's worth of readings in the engine's shape: temperatures near 37.5, humidity near 55.
void Stream(ovistat::ui::ChartWidget& chart) {
    std::int64_t x = 0;
    for (int m = 0; m < 1500; ++m) {
        const double wave = std::sin(m / 120.0);
        for (int s = 1; s <= 7; ++s) {
            const double y =
                s == 7 ? std::round(55 + 6 * wave)
                       : std::round((37.4 + 0.1 * s + 0.3 * wave + 0.05 * std::sin(m / 7.0 + s)) *
                                    100) /
                             100;
            for (int i = 0; i < (s == 7 ? 4 : 6); ++i)
                chart.AddPoint(s, x++, y);
        }
        x += 17;
    }
    chart.RedrawNow();
    const QRect area = chart.Plot().axisRect()->rect();
    chart.ShowReadoutAt(area.center() + QPoint(area.width() / 6, 0));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ovistat::ui::SetUpApplication(application);
    const QStringList args = application.arguments();
    if (args.size() != 2 && args.size() != 4) {
        std::fprintf(stderr, "usage: ovistat-snapshot OUT_DIR [WIDTH_GROW HEIGHT_GROW]\n");
        return 2;
    }
    const QDir out(args[1]);
    const QSize grow = args.size() == 4 ? QSize(args[2].toInt(), args[3].toInt()) : QSize(0, 0);
    bool ok = true;

    ovistat::ui::Form1 main_window(ovistat::variant::MainVariant(),
                                   ovistat::ui::testing::WithSystemPort());
    main_window.resize(main_window.size() + grow);
    main_window.show();
    ok &= Save(main_window, out.filePath("ovistat-table.png"));
    main_window.findChild<QTabWidget*>("pgc1")->setCurrentIndex(1);
    ok &= Save(main_window, out.filePath("ovistat-chart.png"));

    ovistat::ui::Form1 compact(ovistat::variant::CompactVariant(),
                               ovistat::ui::testing::WithSystemPort());
    compact.resize(compact.size() + grow);
    compact.show();
    ok &= Save(compact, out.filePath("ovistat-compact.png"));

    for (auto [window, name] : {std::pair{&main_window, "ovistat-chart-live.png"},
                                std::pair{&compact, "ovistat-compact-live.png"}}) {
        auto* chart = window->findChild<ovistat::ui::ChartWidget*>("cht1");
        if (chart == nullptr) continue;
        Stream(*chart);
        ok &= Save(*window, out.filePath(name));
    }
    return ok ? 0 : 1;
}
