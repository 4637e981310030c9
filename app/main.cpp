// ovistat: the main program, with the tabs "Таблиця" and "Графік".
#include "ui/application.h"
#include "variant/variant_profile.h"

int main(int argc, char** argv) {
    return ovistat::ui::RunProgram(ovistat::variant::MainVariant(), argc, argv);
}
