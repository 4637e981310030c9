// ovistat-snapshot: renders both windows at their design sizes to PNG files, to look at the
// layout without a display:
//
//   QT_QPA_PLATFORM=offscreen build/tests/ui/ovistat-snapshot OUT_DIR [WIDTH_GROW HEIGHT_GROW]
//
// writes OUT_DIR/ovistat-table.png, ovistat-chart.png and ovistat-compact.png; with the two
// numbers the windows are that much larger than designed, to see how the layout grows.
#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <cstdio>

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
    return ok ? 0 : 1;
}
