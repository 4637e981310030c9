#include "schedule/schedule_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "schedule/replace_file.h"
#include "schedule/schedule_texts.h"

namespace ovistat::schedule {
namespace {

std::string Reason(int error) {
    return std::generic_category().message(error != 0 ? error : EIO);
}

bool EndsWithTxt(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return tail == ".txt";
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// What `path` (or the file a link of that name leads to) is when it exists and is neither a
// regular file nor a folder. Writing into a device or a pipe, or waiting for a pipe's writer,
// is never what saving or loading a schedule means; a folder fails on its own, with its own text.
std::optional<std::string_view> SpecialKind(const std::string& path) {
    std::error_code ignored;
    switch (std::filesystem::status(FileSystemPath(path), ignored).type()) {
        case std::filesystem::file_type::character:
        case std::filesystem::file_type::block:
            return kDeviceKind;
        case std::filesystem::file_type::fifo:
            return kPipeKind;
        case std::filesystem::file_type::socket:
            return kSocketKind;
        case std::filesystem::file_type::unknown:
            return kOtherKind;
        default:
            return std::nullopt;
    }
}

}  // namespace

// A name the operator already gave the extension is kept, so that "plan.txt" does not become
// "plan.txt.txt".
std::string ScheduleFileName(const std::string& chosen) {
    return EndsWithTxt(chosen) ? chosen : chosen + ".txt";
}

void SaveScheduleFile(const GridStore& grid, const std::string& path, FileCalls& calls) {
    std::string content;
    for (int row = 0; row < grid.RowCount(); ++row) {
        for (int col = 0; col < grid.ColCount(); ++col) {
            content += grid.Cell(col, row);
            content += "\r\n";
        }
    }
    if (const auto kind = SpecialKind(path)) throw FileError(NotRegularSaveMessage(path, *kind));
    try {
        ReplaceFileContent(path, content, calls);
    } catch (const std::system_error& e) {
        throw FileError(CannotCreateFileMessage(path, Reason(e.code().value())));
    }
}

// The lines are collected before any cell is set, so a read error leaves the grid as it was, like
// a file that cannot be opened; only a short file fills some cells.
LoadReport LoadScheduleFile(GridStore& grid, const std::string& path) {
    if (const auto kind = SpecialKind(path)) throw FileError(NotRegularLoadMessage(path, *kind));
    std::error_code size_error;
    const std::uintmax_t size = std::filesystem::file_size(FileSystemPath(path), size_error);
    if (!size_error && size > kMaxScheduleFileBytes) {
        throw FileError(FileTooLargeMessage(path, kMaxScheduleFileBytes));
    }

    // Windows refuses to open a folder at all, as access denied; say what it is, as elsewhere.
    std::error_code kind_error;
    if (std::filesystem::is_directory(FileSystemPath(path), kind_error)) {
        throw FileError(CannotOpenFileMessage(path, Reason(EISDIR)));
    }
    errno = 0;
    const std::unique_ptr<std::FILE, FileCloser> file(OpenForReading(path));
    if (!file) throw FileError(CannotOpenFileMessage(path, Reason(errno)));

    const auto cells = static_cast<std::size_t>(grid.RowCount()) * grid.ColCount();
    ScheduleLineSplitter splitter(cells);
    std::string buffer(64 * 1024, '\0');
    std::uintmax_t total = 0;
    while (!splitter.Done()) {
        errno = 0;
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
        // The file may have grown since its size was looked at.
        total += got;
        if (total > kMaxScheduleFileBytes) {
            throw FileError(FileTooLargeMessage(path, kMaxScheduleFileBytes));
        }
        splitter.Feed(std::string_view(buffer.data(), got));
        if (got < buffer.size()) {
            // A folder opens on some systems and fails only here.
            if (std::ferror(file.get()))
                throw FileError(CannotOpenFileMessage(path, Reason(errno)));
            break;
        }
    }
    splitter.Finish();

    const std::vector<std::string>& lines = splitter.Lines();
    const std::size_t filled = std::min(lines.size(), cells);
    for (std::size_t k = 0; k < filled; ++k) {
        grid.SetCell(static_cast<int>(k % kColCount), static_cast<int>(k / kColCount), lines[k]);
    }
    if (filled < cells) throw ShortFileError(filled);
    return LoadReport{splitter.CutLines()};
}

ShortFileError::ShortFileError(std::size_t lines)
    : FileError(ListIndexMessage(lines)), lines_(lines) {}

ScheduleLineSplitter::ScheduleLineSplitter(std::size_t wanted_lines)
    : wanted_(wanted_lines), ended_(wanted_lines == 0) {}

bool ScheduleLineSplitter::Feed(std::string_view bytes) {
    while (!ended_ && !bytes.empty()) {
        if (after_cr_) {
            after_cr_ = false;
            if (bytes.front() == '\n') {
                bytes.remove_prefix(1);
                continue;
            }
        }
        const std::size_t stop = bytes.find_first_of(std::string_view("\r\n\0", 3));
        const std::string_view text = bytes.substr(0, stop);
        if (!text.empty()) {
            line_started_ = true;
            current_length_ += text.size();
            const std::size_t room = kMaxLineBytes - current_.size();
            current_.append(text.substr(0, room));
        }
        if (stop == std::string_view::npos) break;
        const char end = bytes[stop];
        bytes.remove_prefix(stop + 1);
        if (end == '\0') {
            Finish();
        } else {
            after_cr_ = end == '\r';
            EndLine();
        }
    }
    return !ended_;
}

void ScheduleLineSplitter::Finish() {
    if (!ended_ && line_started_) EndLine();
    ended_ = true;
}

void ScheduleLineSplitter::EndLine() {
    lines_.push_back(std::move(current_));
    current_.clear();
    if (current_length_ > kMaxLineBytes) cut_lines_.push_back({lines_.size(), current_length_});
    current_length_ = 0;
    line_started_ = false;
    if (lines_.size() >= wanted_) ended_ = true;
}

}  // namespace ovistat::schedule
