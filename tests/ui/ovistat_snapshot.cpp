// ovistat-snapshot: renders both windows at their design sizes to PNG files, to look at the
// layout without a display:
//
//   QT_QPA_PLATFORM=offscreen build/tests/ui/ovistat-snapshot OUT_DIR [WIDTH_GROW HEIGHT_GROW]
//
// writes OUT_DIR/ovistat-table.png, ovistat-chart.png and ovistat-compact.png, then
// ovistat-chart-live.png and ovistat-compact-live.png with a generated stream on the chart,
// every series shown (both value axes) and the readout at the middle of the chart; with the two
// numbers the windows are that much larger than designed, to see how the layout grows. The
// alarm pictures show each window with alarms raised (ovistat-alarm.png,
// ovistat-compact-alarm.png), one of them acknowledged, and the alarm settings dialog
// (ovistat-alarm-settings.png). Settings come from a temporary file, never the user's.
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

#include <qcustomplot.h>

#include "ui/chart_view/chart_widget.h"

#include "tests/ui/window_rig.h"
#include "ui/alarms/alarm_settings_dialog.h"
#include "ui/incubator/application.h"
#include "ui/incubator/form1.h"
#include "ui/kit/alarm_banner.h"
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

// Limits that the readings below break: T1 high 37,8, humidity low 50, schedule tracking from
// five days ago with the table's set points, no hold.
void WriteAlarmSettings(const QString& path) {
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue("alarms/t1/high", 3780);
    settings.setValue("alarms/humidity/low", 50);
    settings.setValue("alarms/track_schedule", true);
    settings.setValue("alarms/start_date", QDate::currentDate().addDays(-4).toString(Qt::ISODate));
    settings.setValue("alarms/temperature_band", 30);
    settings.setValue("alarms/hold_s", 0);
}

ovistat::ui::Form1Seams AlarmSeams(const QString& settings_path) {
    ovistat::ui::Form1Seams seams = ovistat::ui::testing::WithSystemPort();
    seams.alarms.settings = [settings_path] {
        return std::make_unique<QSettings>(settings_path, QSettings::IniFormat);
    };
    return seams;
}

// Day 5 of the table gets 37,5 and 55; T1 goes over its limit and is acknowledged, then the
// average of T1 T2 leaves the band around the day's set point and humidity falls under both of
// its bounds.
void RaiseAlarms(ovistat::ui::Form1& window) {
    window.Grid().SetCell(1, 5, "37,5");
    window.Grid().SetCell(2, 5, "55");
    ovistat::ui::WindowAlarms& alarms = window.Alarms();
    alarms.Tick();
    ovistat::link::LiveMessage message;
    message.raw = {0, 3795, 3760, 3740, 3745, 3742, 3770, 55, 0, 0, 0, 0};
    window.Session().LiveMessageCompleted(message);
    alarms.Watch().Acknowledge(0);
    message.raw[6] = 3840;
    message.raw[7] = 47;
    window.Session().LiveMessageCompleted(message);
    alarms.Tick();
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

    QTemporaryDir folder;
    const QString settings_path = folder.filePath("alarms.ini");
    WriteAlarmSettings(settings_path);
    ovistat::ui::Form1 main_alarm(ovistat::variant::MainVariant(), AlarmSeams(settings_path));
    main_alarm.resize(main_alarm.size() + grow);
    main_alarm.show();
    main_alarm.findChild<QTabWidget*>("pgc1")->setCurrentIndex(1);
    RaiseAlarms(main_alarm);
    ok &= Save(main_alarm, out.filePath("ovistat-alarm.png"));
    main_alarm.Alarms().Sound().Stop();

    ovistat::ui::Form1 compact_alarm(ovistat::variant::CompactVariant(), AlarmSeams(settings_path));
    compact_alarm.resize(compact_alarm.size() + grow);
    compact_alarm.show();
    RaiseAlarms(compact_alarm);
    ok &= Save(compact_alarm, out.filePath("ovistat-compact-alarm.png"));
    compact_alarm.Alarms().Sound().Stop();

    main_alarm.Alarms().OpenSettings();
    ovistat::ui::SettingsDialog* dialog = main_alarm.Alarms().OpenDialog();
    QApplication::processEvents();
    ok &= Save(*dialog, out.filePath("ovistat-alarm-settings.png"));
    dialog->reject();
    return ok ? 0 : 1;
}
