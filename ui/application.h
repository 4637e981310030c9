// Program start shared by both programs' main(): the application object with its title and
// look, then Form1 (whose creation runs FormCreate), then the event loop until the window is
// closed. UI thread; the two mains differ in the variant profile alone, and choose the platform's
// serial port.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "publish/command_line.h"
#include "ui/form1.h"
#include "variant/variant_profile.h"

class QApplication;

namespace ovistat::ui {

// Title, font and icon of the application; the window tests call it too.
void SetUpApplication(QApplication& application);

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

// The publishing options of the command line, taken out of `arguments`; nullopt after a
// malformed one (told on stderr).
std::optional<publish::BrokerArguments> PublishOptions(QStringList& arguments);

// Runs the window; --broker HOST:PORT and --name NAME turn publishing on for this run.
int RunProgram(const variant::VariantProfile& profile, const PortMaker& make_port, int argc,
               char** argv);

}  // namespace ovistat::ui
