// A folder of the test's own under the system's temporary one, removed with everything in it
// when the object goes. Test-only; made and used on the test's thread, owned by the test or
// fixture that declares it.
#pragma once

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace ovistat::test_support {

class TempFolder {
public:
    // `prefix` names the folder, so a leftover one tells which suite left it.
    explicit TempFolder(std::string_view prefix) {
#if defined(_WIN32)
        // No mkdtemp: a name from the clock and a counter, taken only when it is new.
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
            path_ = std::filesystem::temp_directory_path() /
                    (std::string(prefix) + "-" + std::to_string(stamp) + "-" +
                     std::to_string(counter++));
            if (std::filesystem::create_directory(path_)) return;
        }
        throw std::runtime_error("no temporary folder");
#else
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        path_ = pattern;
#endif
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const {
        return path_;
    }

private:
    std::filesystem::path path_;
};

}  // namespace ovistat::test_support
