// ovistat-compact: the compact variant on a single page.
#include "app/incubator_main.h"

int main(int argc, char** argv) {
    return ovistat::app::RunIncubatorProgram(ovistat::variant::CompactVariant(), argc, argv);
}
