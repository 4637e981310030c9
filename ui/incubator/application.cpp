/*
 * Turns the command line into a port and a history path, then builds the program in dependency
 * order: application object, signal closer, window, publishing, recorder, event loop. HookupOf
 * gives the recorder callbacks bound to the window by reference. Leaving RunProgram destroys the
 * locals in reverse, so the window is still there while the recorder and publishing go.
 */
#include "ui/incubator/application.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>

#include "publish/command_line.h"
#include "ui/history_view/history_recorder.h"
#include "ui/incubator/form1.h"
#include "ui/incubator/publish_bridge.h"
#include "ui/kit/app_look.h"
#include "ui/kit/app_settings.h"
#include "ui/kit/close_on_signal.h"
#include "ui/kit/cp1251_text.h"
#include "ui/kit/ui_texts.h"

namespace ovistat::ui {

std::optional<ProgramArguments> ParseArguments(const QStringList& arguments) {
    ProgramArguments parsed;
    // Each option name is paired with its target in `parsed`, so a match writes straight into the
    // result.
    const std::pair<QString, QString*> options[] = {{QStringLiteral("--port"), &parsed.port},
                                                    {QStringLiteral("--history"), &parsed.history}};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        bool understood = false;
        for (const auto& [name, value] : options) {
            // The separate form takes the next argument whatever it is: "--port --history" makes
            // "--history" the port. A final "--port" has no value, fails both tests and refuses
            // the whole line.
            if (argument == name && i + 1 < arguments.size()) {
                *value = arguments[++i];
                understood = true;
            } else if (argument.startsWith(name + u'=')) {
                *value = argument.mid(name.size() + 1);
                // "--port=" leaves an empty text, which RunProgram treats as not given; a repeated
                // option overwrites the earlier value.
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
    // A bad argument elsewhere on the line also gives nothing, even if the port was read.
    if (!parsed) return std::nullopt;
    return parsed->port;
}

RecorderHookup HookupOf(Form1& window) {
    return RecorderHookup{
        *window.Profile().protocol,
        window.PortName(),
        window.DecimalSeparator(),
        window.StatusArea(),
        [&window](session::SessionEvents& listener) { return window.Session().Attach(listener); },
        [&window](const QString& entry, std::function<void()> chosen) {
            window.AddChartEntry(entry, std::move(chosen));
        },
        [&window] { return window.Alarms().PublishedName(); }};
}

int RunProgram(const variant::VariantProfile& profile, const PortMaker& make_port,
               const ProgramArguments& arguments, const publish::BrokerArguments& broker,
               const QString& usage, int& argc, char** argv) {
    QApplication application(argc, argv);
    SetUpApplication(application);
    // Comes after the application object, which first takes Qt's own options out of argv; a
    // refusal returns before the window or its port is made.
    if (RefuseLeftoverArguments(usage)) return 2;
    // A signal closes the window as its close button does, so the history, the broker and the
    // port all see the ordinary end; made first, it holds through the whole way out.
    CloseOnSignals close_on_signal;
    // The seams left unset make Form1 use its real dialogs, message boxes and steady clock.
    Form1Seams seams;
    seams.make_port = make_port;
    Form1 window(profile, std::move(seams));
    // Without a port argument, the selector keeps what FormCreate chose, the first listed port if
    // there is one.
    if (!arguments.port.isEmpty()) window.SetPortText(arguments.port);
    const QString program = FromUtf8(profile.program_name);
    const auto publishing =
        AttachProgramPublishing(window, broker, [program] { return OpenAppSettings(program); });
    // Made after the window and gone before it: the last event it records is the program's end.
    HistoryRecorder recorder(HookupOf(window),
                             arguments.history.isEmpty() ? DefaultHistoryPath() : arguments.history,
                             program);
    window.show();
    return application.exec();
}

}  // namespace ovistat::ui
