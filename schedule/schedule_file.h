// The schedule text file: every cell of the visible grid, row-major, one per line, CR LF after
// each, as the cells' 8-bit bytes. Called from the UI thread by the save and load buttons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "schedule/grid_store.h"
#include "schedule/replace_file.h"

namespace ovistat::schedule {

// A file that could not be written or read; the message (UTF-8) is the operator's text.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file with fewer lines than the grid has cells; the message is the list index error.
class ShortFileError : public FileError {
public:
    explicit ShortFileError(std::size_t lines);
    std::size_t Lines() const { return lines_; }

private:
    std::size_t lines_;
};

// The name the file is saved under: `chosen` with ".txt" appended unless it already ends in
// ".txt" in any case.
std::string ScheduleFileName(const std::string& chosen);

// The largest file the loader takes. A real schedule file is a few kilobytes; anything this big
// is something else, and reading it would only keep the window busy before the same refusal.
inline constexpr std::uintmax_t kMaxScheduleFileBytes = 1024 * 1024;

// Writes rows 0 to RowCount() - 1 to `path` by way of a temporary file beside it, so that a
// failure leaves any old file as it was. Only a regular file is replaced: a device, a pipe or a
// socket of that name (or that a link of that name leads to) is refused and left alone. Throws
// FileError "Cannot create file ..." or the refusal.
void SaveScheduleFile(const GridStore& grid, const std::string& path,
                      FileCalls& calls = SystemFileCalls());

// A line the loader cut to ScheduleLineSplitter::kMaxLineBytes: its number in the file (from 1)
// and how many bytes it had.
struct CutLine {
    std::size_t line = 0;
    std::uintmax_t length = 0;
    bool operator==(const CutLine&) const = default;
};

// What a load that went through met on its way, for the operator to hear of.
struct LoadReport {
    std::vector<CutLine> cut_lines;
};

// Fills rows 0 to RowCount() - 1 from the lines of `path`; reads no more of the file than those
// lines need. Throws FileError with the grid unchanged: "Cannot open file ...", a file larger than
// kMaxScheduleFileBytes or one that is no regular file (refused before anything is read); or on a
// short file "List index out of bounds (<index of the first missing line>)" (a ShortFileError)
// with the cells before it filled.
LoadReport LoadScheduleFile(GridStore& grid, const std::string& path);

// Cuts a schedule file's bytes into lines as they are read, so that loading holds no more than
// the lines the grid needs. CR LF, a lone CR and a lone LF each end a line; a line end at the very
// end adds no empty line; a NUL byte ends the text. A line keeps its first kMaxLineBytes bytes and
// the rest of it is skipped: no cell needs more, and a file without line ends must not grow memory
// without bound.
class ScheduleLineSplitter {
public:
    static constexpr std::size_t kMaxLineBytes = 64 * 1024;

    explicit ScheduleLineSplitter(std::size_t wanted_lines);

    // The next bytes of the file, cut anywhere. False once no more are wanted: enough lines, or
    // the text has ended.
    bool Feed(std::string_view bytes);
    // The end of the file: a last line without a line end counts too.
    void Finish();

    bool Done() const { return ended_; }
    const std::vector<std::string>& Lines() const { return lines_; }
    // The lines of Lines() that lost bytes to the limit, in file order.
    const std::vector<CutLine>& CutLines() const { return cut_lines_; }

private:
    void EndLine();

    std::size_t wanted_;
    std::vector<std::string> lines_;
    std::string current_;
    std::uintmax_t current_length_ = 0;  // of the line as the file has it, cut or not
    std::vector<CutLine> cut_lines_;
    bool line_started_ = false;  // bytes since the last line end, kept or skipped
    bool after_cr_ = false;      // an LF right here completes the CR's line end
    bool ended_ = false;
};

}  // namespace ovistat::schedule
