// ovistat: the main program, with the tabs "Таблиця" and "Графік".
#include "app/incubator_main.h"

int main(int argc, char** argv) {
    return ovistat::app::RunIncubatorProgram(ovistat::variant::MainVariant(), argc, argv);
}
