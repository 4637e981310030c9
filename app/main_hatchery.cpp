// ovistat-hatchery: every incubator of a hatchery in one window, from the MQTT broker the
// programs publish to. The broker, its login and TLS come from the "publish" group of its
// settings file; --broker HOST:PORT overrides host and port for one run (default
// 127.0.0.1:1883). Every incubator heard is recorded in the hatchery's own history
// (hatchery.sqlite in the application's data folder, or --history FILE).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/program_options.h"
#include "ui/hatchery/hatchery_window.h"
#include "ui/kit/alarm_sound.h"
#include "ui/kit/app_look.h"
#include "ui/kit/app_settings.h"
#include "ui/kit/close_on_signal.h"
#include "ui/kit/decimal_separator.h"
#include "ui/publishing/publish_settings.h"

int main(int argc, char** argv) {
    using namespace ovistat;
    const app::ProgramOptions options =
        app::TakeProgramOptions(app::Program::kHatchery, argc, argv);
    if (const auto exit = app::AnswerBeforeStart(options, app::Program::kHatchery, argv[0]))
        return *exit;
    QApplication application(argc, argv);
    ui::SetUpApplication(application);
    if (ui::RefuseLeftoverArguments(
            QString::fromStdString(app::UsageText(app::Program::kHatchery, "ovistat-hatchery"))))
        return 2;
    const char separator = ui::DecimalSeparatorOf();
    // A signal ends it as closing the window does: the subscriber leaves the broker cleanly.
    ui::CloseOnSignals close_on_signal;
    const auto settings = ui::OpenAppSettings(QStringLiteral("ovistat-hatchery"));
    // The hatchery's own alarms: how long a state holds before it raises, how long a streaming
    // incubator may be silent, how long a silent row stays.
    publish::HatcheryLimits limits;
    settings->beginGroup(QStringLiteral("hatchery"));
    limits.hold =
        std::chrono::seconds(std::clamp(settings->value("hold_seconds", 60).toInt(), 0, 24 * 3600));
    limits.stale_after = std::chrono::seconds(
        std::clamp(settings->value("stale_seconds", 30).toInt(), 1, 24 * 3600));
    limits.expire_after = std::chrono::hours(
        std::clamp(settings->value("expire_hours", 24 * 7).toInt(), 1, 24 * 365));
    settings->endGroup();
    // As the incubator programs name theirs: the command line's bytes, the file system's name.
    QString history = QString::fromLocal8Bit(options.history);
    if (history.isEmpty()) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(folder);
        history = QDir(folder).filePath(QStringLiteral("hatchery.sqlite"));
    }
    ui::RepeatingAlarmSound sound;
    ui::HatcheryWindow window(
        options.broker.Over(ui::LoadBrokerConnection(*settings)),
        [&sound](bool playing) {
            if (playing) {
                sound.Start();
            } else {
                sound.Stop();
            }
        },
        separator, nullptr, limits, QFile::encodeName(history).toStdString());
    window.show();
    return application.exec();
}
