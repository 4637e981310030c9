// Program start shared by both programs' main(): the application object with its title and
// look, then Form1 (whose creation runs FormCreate), then the event loop until the window is
// closed. UI thread; the two mains differ in the variant profile alone, and choose the platform's
// serial port.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "publish/command_line.h"
#include "ui/history_view/history_recorder.h"
#include "ui/incubator/form1.h"
#include "ui/kit/app_look.h"
#include "variant/variant_profile.h"

class QApplication;

namespace ovistat::ui {

// What the command line says: the port selector's text ("--port PATH" or "--port=PATH") and the
// history file ("--history FILE" or "--history=FILE"), each empty when not given; nothing when
// the arguments are not understood.
struct ProgramArguments {
    QString port;
    QString history;
};
std::optional<ProgramArguments> ParseArguments(const QStringList& arguments);
// The port alone.
std::optional<QString> PortArgument(const QStringList& arguments);

// The recorder's hold on `window`, which must outlive the recorder.
RecorderHookup HookupOf(Form1& window);

// Runs the window with the options main() took out of argv before the toolkit saw it (`argc`
// and `argv` hold the rest, and outlive the application object); `broker` turns publishing on
// for this run.
int RunProgram(const variant::VariantProfile& profile, const PortMaker& make_port,
               const ProgramArguments& arguments, const publish::BrokerArguments& broker,
               const QString& usage, int& argc, char** argv);

}  // namespace ovistat::ui
