// ovistat: the main program, with the tabs "Таблиця" and "Графік".
#include "app/system_port.h"
#include "ui/application.h"
#include "variant/variant_profile.h"

int main(int argc, char** argv) {
    return ovistat::ui::RunProgram(ovistat::variant::MainVariant(), ovistat::app::MakeSystemPort,
                                   argc, argv);
}
