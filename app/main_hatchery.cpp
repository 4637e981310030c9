// ovistat-hatchery: every incubator of a hatchery in one window, from the MQTT broker the
// programs publish to. The broker, its login and TLS come from the "publish" group of its
// settings file; --broker HOST:PORT overrides host and port for one run (default
// 127.0.0.1:1883).
#include <QApplication>
#include <QLocale>
#include <cstdio>

#include "app/program_options.h"
#include "ui/alarm_sound.h"
#include "ui/app_settings.h"
#include "ui/application.h"
#include "ui/close_on_signal.h"
#include "ui/hatchery_window.h"
#include "ui/publish_settings.h"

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
    const QString point = QLocale::system().decimalPoint();
    const char separator = point.size() == 1 && point[0].unicode() < 0x80
                               ? static_cast<char>(point[0].unicode())
                               : ',';
    // A signal ends it as closing the window does: the subscriber leaves the broker cleanly.
    ui::CloseOnSignals close_on_signal;
    const auto settings = ui::OpenAppSettings(QStringLiteral("ovistat-hatchery"));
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
        separator);
    window.show();
    return application.exec();
}
