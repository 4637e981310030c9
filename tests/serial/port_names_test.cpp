// The port selector's order, the device a name stands for, the lock file a device gets, and which
// ttys the listing counts as serial ports (over a made-up sysfs tree).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/serial_port.h"
#include "serial/posix_port_lock.h"
#include "serial/posix_port_names.h"
#include "tests/support/temp_folder.h"

namespace ovistat::serial {
namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

struct SortCase {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::string> sorted;
};

TEST(PortNames, SortIsCaseInsensitiveCharacterByCharacter) {
    const SortCase cases[] = {
        {"numbers are compared as text", {"COM2", "COM10", "COM1"}, {"COM1", "COM10", "COM2"}},
        {"likewise for ttys",
         {"ttyS2", "ttyUSB0", "ttyS10", "ttyACM0", "ttyS1"},
         {"ttyACM0", "ttyS1", "ttyS10", "ttyS2", "ttyUSB0"}},
        {"case does not count", {"COMb", "coma", "COMC"}, {"coma", "COMb", "COMC"}},
        {"equal but for case: byte order", {"com1", "COM1"}, {"COM1", "com1"}},
        {"a prefix comes first", {"ttyS10", "ttyS1", "ttyS"}, {"ttyS", "ttyS1", "ttyS10"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names = c.names;
        SortPortNames(names);
        EXPECT_EQ(names, c.sorted) << c.what;
    }
}

TEST(PortNames, BareNamesLiveInDevTypedPathsAreKept) {
    EXPECT_EQ(DevicePathOf("ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(DevicePathOf("COM1"), "/dev/COM1");
    EXPECT_EQ(DevicePathOf("/dev/pts/3"), "/dev/pts/3");
    EXPECT_EQ(DevicePathOf("serial/by-id/usb-x"), "serial/by-id/usb-x");
    EXPECT_EQ(DevicePathOf("./ttyFake"), "./ttyFake");
}

TEST(PortNames, LockFileNameFollowsTheUucpConvention) {
    EXPECT_EQ(LockFileNameOf("/dev/ttyOvistatNone0"), "LCK..ttyOvistatNone0");
    EXPECT_EQ(LockFileNameOf("/dev/pts/99999"), "LCK..pts_99999");
    EXPECT_EQ(LockFileNameOf("/no-such-folder/ttyFake"), "LCK..ttyFake");

    // Two names of one device must meet at one lock.
    TempFolder folder("ovistat-names");
    std::ofstream(folder.path() / "ttyReal").put('x');
    fs::create_symlink(folder.path() / "ttyReal", folder.path() / "alias");
    EXPECT_EQ(LockFileNameOf((folder.path() / "alias").string()), "LCK..ttyReal");
}

// A sysfs tty class folder as the kernel lays it out, reduced to what the listing looks at.
void AddTty(const fs::path& root, const std::string& name, bool device, const char* uart_type) {
    fs::create_directories(root / name);
    if (device) fs::create_directories(root / name / "device");
    if (uart_type != nullptr) std::ofstream(root / name / "type") << uart_type << '\n';
}

TEST(PortListing, TakesDeviceBackedTtysButNotAbsentUarts) {
    TempFolder sys("ovistat-names");
    AddTty(sys.path(), "ttyUSB0", true, nullptr);
    AddTty(sys.path(), "ttyACM1", true, nullptr);
    AddTty(sys.path(), "ttyAMA0", true, nullptr);  // an on-chip UART, no 8250
    AddTty(sys.path(), "ttyS0", true, "4");        // a 16550A answered
    AddTty(sys.path(), "ttyS1", true, "0");        // placeholder: no chip behind it
    AddTty(sys.path(), "rfcomm0", false, nullptr);
    AddTty(sys.path(), "tty0", false, nullptr);
    AddTty(sys.path(), "console", false, nullptr);
    AddTty(sys.path(), "ptmx", false, nullptr);

    EXPECT_EQ(ListSerialPortsIn(sys.path()),
              (std::vector<std::string>{"rfcomm0", "ttyACM1", "ttyAMA0", "ttyS0", "ttyUSB0"}));
}

TEST(PortListing, NoPortsIsAnEmptyListAnUnreadableFolderAnError) {
    TempFolder sys("ovistat-names");
    EXPECT_TRUE(ListSerialPortsIn(sys.path()).empty());
    try {
        ListSerialPortsIn(sys.path() / "missing");
        ADD_FAILURE() << "listing a missing folder succeeded";
    } catch (const link::SerialError& error) {
        EXPECT_STREQ(error.what(), "Ошибка обращения к системному реестру");
    }
}

}  // namespace
}  // namespace ovistat::serial
