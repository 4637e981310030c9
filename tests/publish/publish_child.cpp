// A program that publishes as an incubator and then waits to be killed: the test of the last will
// SIGKILLs it, as a power cut would. Arguments: port name. Prints "connected" once the broker has
// it.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "publish/publisher.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    ovistat::publish::BrokerSettings settings;
    settings.port = std::stoi(argv[1]);
    settings.name = argv[2];
    ovistat::publish::Publisher publisher(settings);
    publisher.SetSerialPort("/dev/ttyUSB0");
    publisher.Start();
    while (publisher.Status().state != ovistat::publish::LinkState::kConnected)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::puts("connected");
    std::fflush(stdout);
    while (true)
        ::pause();
}
