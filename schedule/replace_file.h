// Replacing a file's whole content in one step, for the schedule file's save. Only this header and
// its source know the operating system; any thread, though the program calls it from the UI
// thread only.
#pragma once

#include <string>
#include <string_view>

namespace ovistat::schedule {

// The bytes go to a new file beside `path`, reach the disk, and only then take its name, so a
// failure at any step leaves an old file of that name whole and no temporary file behind. A new
// file gets the usual permissions, a replaced one keeps its own. A symbolic link is followed: the
// file it names is replaced, not the link. Throws std::system_error with the failing step's
// error number.
void ReplaceFileContent(const std::string& path, std::string_view content);

}  // namespace ovistat::schedule
