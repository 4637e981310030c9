// The one main() of both incubator programs: options out of argv first, then the window of the
// variant given. Runs on the main thread, once.
#pragma once

#include "app/program_options.h"
#include "app/system_port.h"
#include "ui/incubator/application.h"
#include "variant/variant_profile.h"

namespace ovistat::app {

inline int RunIncubatorProgram(const variant::VariantProfile& profile, int argc, char** argv) {
    const ProgramOptions options = TakeProgramOptions(Program::kIncubator, argc, argv);
    if (const auto exit = AnswerBeforeStart(options, Program::kIncubator, argv[0])) return *exit;
    const ui::ProgramArguments arguments{QString::fromLocal8Bit(options.port),
                                         QString::fromLocal8Bit(options.history)};
    const QString usage =
        QString::fromStdString(UsageText(Program::kIncubator, profile.program_name));
    return ui::RunProgram(profile, MakeSystemPort, arguments, options.broker, usage, argc, argv);
}

}  // namespace ovistat::app
