// ovistat-hatchery: every incubator of a hatchery in one window, from the MQTT broker the
// programs publish to. --broker HOST:PORT (default 127.0.0.1:1883).
#include <QApplication>
#include <QLocale>
#include <cstdio>

#include "publish/command_line.h"
#include "ui/application.h"
#include "ui/hatchery_window.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ovistat::ui::SetUpApplication(application);
    std::vector<std::string> args;
    for (qsizetype k = 1; k < application.arguments().size(); ++k)
        args.push_back(application.arguments()[k].toStdString());
    const auto options = ovistat::publish::ParseBrokerArguments(args);
    if (!options.error.empty()) {
        std::fprintf(stderr, "%s\n", options.error.c_str());
        return 2;
    }
    const QString point = QLocale::system().decimalPoint();
    const char separator = point.size() == 1 && point[0].unicode() < 0x80
                               ? static_cast<char>(point[0].unicode())
                               : ',';
    ovistat::ui::HatcheryWindow window(options.Over({}), {}, separator);
    window.show();
    return application.exec();
}
