// The schedule text file: every cell of the visible grid, row-major, one per line, CR LF after
// each, as the cells' 8-bit bytes. Called from the UI thread by the save and load buttons.
#pragma once

#include <stdexcept>
#include <string>

#include "schedule/grid_store.h"

namespace ovistat::schedule {

// A file that could not be written or read; the message (UTF-8) is the operator's text.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The name the file is saved under: `chosen` with ".txt" appended unless it already ends in
// ".txt" in any case.
std::string ScheduleFileName(const std::string& chosen);

// Writes rows 0 to RowCount() - 1 to `path` by way of a temporary file beside it, so that a
// failure leaves any old file as it was. Throws FileError.
void SaveScheduleFile(const GridStore& grid, const std::string& path);

// Fills rows 0 to RowCount() - 1 from the lines of `path`; reads no more of the file than those
// lines need. Throws FileError; on a short file the cells before the missing line are filled.
void LoadScheduleFile(GridStore& grid, const std::string& path);

}  // namespace ovistat::schedule
