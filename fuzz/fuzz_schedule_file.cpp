// Fuzzes the schedule file loader: arbitrary bytes, cut into arbitrary chunks, must give the same
// lines however they arrive, fill the grid as those lines say, and encode into codes without
// undefined behaviour. Saving is left out: it waits for the disk on every run.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "schedule/grid_store.h"
#include "schedule/integer_text.h"
#include "schedule/schedule_file.h"
#include "schedule/value_codes.h"

namespace {

using namespace ovistat::schedule;

// Aborting makes libFuzzer report the input as a crash, and unlike assert it also works in builds
// with NDEBUG.
void Check(bool condition) {
    if (!condition) std::abort();
}

// The process id keeps fuzzers running side by side from overwriting each other's file.
std::string TempPath(const char* what) {
    const std::string name = "fuzz_schedule_file." + std::to_string(getpid()) + "." + what;
    return (std::filesystem::temp_directory_path() / name).string();
}

bool WriteFile(const std::string& path, std::string_view bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close comes first in the condition, so the file is closed even after a short write, and
    // a failed flush counts as failure too.
    return std::fclose(file) == 0 && ok;
}

}  // namespace

// Runs the file text through two splitters, the loader, the encoder and the decoder, once per grid
// height. The whole-text splitter is the reference for the others. An input of one byte still
// tests an empty file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte steers the chunk sizes; the rest is the file.
    const unsigned seed = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    for (const int rows : {32, 25}) {
        const auto wanted = static_cast<std::size_t>(rows) * kColCount;
        ScheduleLineSplitter whole(wanted);
        whole.Feed(text);
        whole.Finish();

        ScheduleLineSplitter chunked(wanted);
        std::size_t pos = 0;
        unsigned step = seed;
        while (pos < text.size() && !chunked.Done()) {
            step = step * 1103515245u + 12345u;
            // Gives 1 to 17 bytes, never 0, so the loop always moves on. Seed 1 makes step
            // 1103527590, whose upper part 16838 leaves 8 modulo 17, so the first chunk has 9
            // bytes.
            const std::size_t length = 1 + (step >> 16) % 17;
            chunked.Feed(text.substr(pos, length));
            pos += length;
        }
        chunked.Finish();
        Check(chunked.Lines() == whole.Lines());
        Check(chunked.CutLines() == whole.CutLines());
        for (const CutLine& cut : whole.CutLines()) {
            // Cut lines are numbered from 1, hence the - 1 below. The length reported exceeds the
            // limit, while the line kept is exactly as long as the limit.
            Check(cut.line >= 1 && cut.line <= whole.Lines().size());
            Check(cut.length > ScheduleLineSplitter::kMaxLineBytes);
            Check(whole.Lines()[cut.line - 1].size() == ScheduleLineSplitter::kMaxLineBytes);
        }
        Check(whole.Lines().size() <= wanted);
        for (const std::string& line : whole.Lines()) {
            Check(line.size() <= ScheduleLineSplitter::kMaxLineBytes);
            // The explicit length 3 keeps the NUL in the set; without it the view would end before
            // it.
            Check(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
        }

        const std::string path = TempPath("in");
        if (!WriteFile(path, text)) return 0;
        GridStore grid(rows);
        bool complete = true;
        try {
            Check(LoadScheduleFile(grid, path).cut_lines == whole.CutLines());
        } catch (const FileError&) {
            complete = false;
        }
        std::remove(path.c_str());  // a run may stop after any input: leave none behind
        const bool oversized = text.size() > kMaxScheduleFileBytes;
        // The loader must throw exactly when the file is too big or has too few lines.
        Check(complete == (!oversized && whole.Lines().size() == wanted));
        if (oversized) continue;
        // Runs over the lines found, not the lines wanted, so a file that ended early must still
        // have filled its cells. Lines fill the grid row by row: index kColCount is the first cell
        // of the second row.
        for (std::size_t k = 0; k < whole.Lines().size(); ++k) {
            Check(grid.Cell(static_cast<int>(k % kColCount), static_cast<int>(k / kColCount)) ==
                  whole.Lines()[k]);
        }

        ScheduleCodes codes;
        const EncodeRules listing{false, true, false, false};
        for (int row = 0; row < kStoredRows; ++row) {
            // Stands outside any try: with the default rules no cell text may make encoding throw.
            // Only the listing rules below may refuse a text.
            EncodeRow(grid, row, codes);
            for (int field = 1; field <= kFieldCount; ++field) {
                Check(NormalizeCode(codes.At(field, row)).size() == 2);
            }
            try {
                EncodeRow(grid, row, codes, listing);
            } catch (const ConversionError&) {
            }
        }
        DecodedSchedule decoded;
        for (int group = 2; group <= kDecodedGroups; ++group) {
            // Each group has its own try, so one that cannot be converted does not keep the later
            // ones from being tested.
            try {
                DecodeGroup(group, codes, decoded, grid, ',', rows == 32 ? 45 : 90);
            } catch (const ConversionError&) {
            }
        }
    }
    return 0;
}
