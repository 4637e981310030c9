// ovistat-compact: the compact variant on a single page.
#include "app/system_port.h"
#include "ui/application.h"
#include "variant/variant_profile.h"

int main(int argc, char** argv) {
    return ovistat::ui::RunProgram(ovistat::variant::CompactVariant(), ovistat::app::MakeSystemPort,
                                   argc, argv);
}
