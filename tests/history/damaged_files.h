#pragma once
// What the damage tests of the store and of the windows share: reading a number out of a history
// file behind the program's back, zeroing a page's header, and finding the files set aside.

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ovistat::test_support {

// The first column of the first row of `sql` on the file, read-only; -1 without a row.
inline std::int64_t SqlInteger(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    const std::int64_t value =
        sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

inline std::int64_t RootPage(const std::string& path, const std::string& name) {
    return SqlInteger(path, "SELECT rootpage FROM sqlite_master WHERE name = '" + name + "'");
}

inline bool Overwrite(const std::string& path, std::int64_t offset, const std::string& bytes) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offset);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.good();
}

// Eight bytes of zeros over the header of a page: its type becomes no type at all.
inline bool ZeroPageHeader(const std::string& path, std::int64_t page) {
    const std::int64_t size = SqlInteger(path, "PRAGMA page_size");
    return Overwrite(path, (page - 1) * size, std::string(8, '\0'));
}

inline std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The files `name` was set aside as in `folder` (their logs left out), in name order.
inline std::vector<std::string> AsideFiles(const std::filesystem::path& folder,
                                           const std::string& name) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        const bool log = file.size() > 4 && (file.compare(file.size() - 4, 4, "-wal") == 0 ||
                                             file.compare(file.size() - 4, 4, "-shm") == 0);
        if (file.rfind(name + ".unreadable-", 0) == 0 && !log)
            found.push_back(entry.path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace ovistat::test_support
