#include "ui/application.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>

#include "publish/command_line.h"
#include "ui/app_look.h"
#include "ui/app_settings.h"
#include "ui/close_on_signal.h"
#include "ui/cp1251_text.h"
#include "ui/form1.h"
#include "ui/history_recorder.h"
#include "ui/publish_bridge.h"
#include "ui/ui_texts.h"

namespace ovistat::ui {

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
}

std::optional<ProgramArguments> ParseArguments(const QStringList& arguments) {
    ProgramArguments parsed;
    const std::pair<QString, QString*> options[] = {{QStringLiteral("--port"), &parsed.port},
                                                    {QStringLiteral("--history"), &parsed.history}};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        bool understood = false;
        for (const auto& [name, value] : options) {
            if (argument == name && i + 1 < arguments.size()) {
                *value = arguments[++i];
                understood = true;
            } else if (argument.startsWith(name + u'=')) {
                *value = argument.mid(name.size() + 1);
                understood = true;
            }
            if (understood) break;
        }
        if (!understood) return std::nullopt;
    }
    return parsed;
}

std::optional<QString> PortArgument(const QStringList& arguments) {
    const std::optional<ProgramArguments> parsed = ParseArguments(arguments);
    if (!parsed) return std::nullopt;
    return parsed->port;
}

bool RefuseLeftoverArguments(const QString& usage) {
    const QStringList left = QCoreApplication::arguments().mid(1);
    if (left.isEmpty()) return false;
    std::fprintf(stderr, "невідомі параметри: %s\n%s", left.join(u' ').toLocal8Bit().constData(),
                 usage.toLocal8Bit().constData());
    return true;
}

int RunProgram(const variant::VariantProfile& profile, const PortMaker& make_port,
               const ProgramArguments& arguments, const publish::BrokerArguments& broker,
               const QString& usage, int& argc, char** argv) {
    QApplication application(argc, argv);
    SetUpApplication(application);
    if (RefuseLeftoverArguments(usage)) return 2;
    // A signal closes the window as its close button does, so the history, the broker and the
    // port all see the ordinary end; made first, it holds through the whole way out.
    CloseOnSignals close_on_signal;
    Form1Seams seams;
    seams.make_port = make_port;
    Form1 window(profile, std::move(seams));
    if (!arguments.port.isEmpty()) window.SetPortText(arguments.port);
    const QString program = FromUtf8(profile.program_name);
    const auto publishing =
        AttachProgramPublishing(window, broker, [program] { return OpenAppSettings(program); });
    // Made after the window and gone before it: the last event it records is the program's end.
    HistoryRecorder recorder(
        window, arguments.history.isEmpty() ? DefaultHistoryPath() : arguments.history, program);
    window.show();
    return application.exec();
}

}  // namespace ovistat::ui
