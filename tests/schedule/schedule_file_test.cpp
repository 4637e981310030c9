// The schedule text file: the saved bytes, loading with every kind of line end, short, long and
// oversized files, special files, and saves that fail without harming the old file.
#include "schedule/schedule_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string_view>
#include <thread>

#include "schedule/cp1251.h"
#include "schedule/schedule_texts.h"

namespace ovistat::schedule {
namespace {

namespace fs = std::filesystem;

// The number goes into each test's folder name, so that two runs of this program at the same time
// work in different folders.
int ProcessId() {
#if defined(_WIN32)
    return _getpid();
#else
    return getpid();
#endif
}

// The folder name joins the process number and the test's name, so tests share no files and a
// Listing() can be compared with an exact set of names. GoogleTest builds a new fixture object for
// each test, so folder_ is set afresh each time.
class ScheduleFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::temp_directory_path() /
                  ("ovistat-schedule-" + std::to_string(ProcessId()) + "-" + info->name());
        // Process numbers are used again in time, so a killed run may have left a folder of this
        // very name. Its files would show up in Listing() and break the exact comparisons.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // One test takes the write permission from the folder. It has to come back first, because
        // entries of a folder without it cannot be deleted and remove_all would throw.
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder_);
    }

    std::string Path(std::string_view name) const { return (folder_ / name).string(); }

    // Binary mode keeps CR and LF as they are on disk on every system. A file that cannot be
    // opened gives an empty string, the same as an empty file.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void Write(const std::string& path, std::string_view bytes) {
        // The stream is a temporary: it cuts an existing file to nothing when opened and closes at
        // the end of the statement, so the bytes are in the file before the next call looks at it.
        // An existing file keeps its permissions and its inode.
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::ssize(bytes));
    }
    // Files in the folder, to see that no temporary file is left behind.
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        // The order in which a directory is iterated is unspecified, so the names are sorted to
        // compare equal to a list written out in the test. Names of folders and links are
        // included; their contents are not.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Every cell of every stored row gets a text naming its place.
    static void Fill(GridStore& grid, std::string_view tag) {
        // The loop runs to kStoredRows and not to the grid's RowCount(), so a grid of 25 rows also
        // gets texts in its hidden rows. With the tag "old", column 0 of row 25 becomes "old0/25",
        // which the compact grid's test looks for after a load.
        for (int row = 0; row < kStoredRows; ++row) {
            for (int col = 0; col < kColCount; ++col) {
                grid.SetCell(col, row,
                             std::string(tag) + std::to_string(col) + "/" + std::to_string(row));
            }
        }
    }
    // Turns the outcome of a load into a text that a table of cases can hold: the message of a
    // FileError, or "" for success. Any other exception passes through and fails the test. The
    // LoadReport is dropped, so tests of cut lines call LoadScheduleFile themselves.
    static std::string LoadError(GridStore& grid, const std::string& path) {
        try {
            LoadScheduleFile(grid, path);
        } catch (const FileError& e) {
            return e.what();
        }
        return "";
    }

    fs::path folder_;
};

TEST_F(ScheduleFileTest, FreshGridIsSavedByteForByte) {
    for (const auto& [rows, days] : {std::pair{32, 31}, std::pair{25, 24}}) {
        SCOPED_TRACE(rows);
        GridStore grid(rows);
        InitScheduleGrid(grid, days);
        SaveScheduleFile(grid, Path("fresh.txt"));

        // The file holds one cell per line, row after row, so its first seven lines are the column
        // headers. The expected text is written out here instead of being read from the grid, so a
        // wrong header in InitScheduleGrid fails too.
        std::string expected = Utf8ToCp1251(
            "День\r\nТемпература\r\nВологість %\r\nПоворот \r\nПеріод повороту год\r\n"
            "Тривалість провітрювання хв\r\nТемпература провітрювання\r\n");
        // A day's row is its number and six empty cells, which makes seven line ends: the first
        // closes the number, the other six stand for the empty cells.
        for (int day = 1; day < rows; ++day) {
            expected += std::to_string(day) + "\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
        }
        const std::string saved = Read(Path("fresh.txt"));
        EXPECT_EQ(saved, expected);
        std::size_t line_ends = 0;
        // Each step skips both bytes of the pair just found. The count comes to 32 * 7 = 224 for
        // the main grid and 25 * 7 = 175 for the compact one, so the last cell has a line end as
        // well.
        for (std::size_t pos = 0; (pos = saved.find("\r\n", pos)) != std::string::npos; pos += 2) {
            ++line_ends;
        }
        EXPECT_EQ(line_ends, static_cast<std::size_t>(rows) * 7);
        EXPECT_EQ(Listing(), std::vector<std::string>{"fresh.txt"});
    }
    // The fourth line in code page bytes, trailing blank included.
    const std::string saved = Read(Path("fresh.txt"));
    EXPECT_NE(saved.find("\r\n\xCF\xEE\xE2\xEE\xF0\xEE\xF2 \r\n"), std::string::npos);
}

TEST_F(ScheduleFileTest, LoadRestoresWhatWasSaved) {
    GridStore saved(32);
    Fill(saved, "\xC4 ");  // a Cyrillic byte and a blank survive unchanged
    // An empty cell is an empty line in the file. The load has to write it over the "old3/7" of
    // the second grid, not skip it.
    saved.SetCell(3, 7, "");
    SaveScheduleFile(saved, Path("plan.txt"));

    GridStore loaded(32);
    // The target starts with other texts in all its cells, so a cell that the load passes over
    // shows up as a difference.
    Fill(loaded, "old");
    LoadScheduleFile(loaded, Path("plan.txt"));
    for (int row = 0; row < 32; ++row) {
        for (int col = 0; col < 7; ++col)
            EXPECT_EQ(loaded.Cell(col, row), saved.Cell(col, row));
    }
}

// Loads `bytes` into a one-row grid (seven cells) and returns the cells, or the error text.
struct LineCase {
    std::string_view name;
    std::string_view bytes;
    // The cells that the load fills before it stops. A list shorter than seven means that the
    // remaining cells keep their former text.
    std::vector<std::string> cells;
    // Empty when the load succeeds. Otherwise the number in the message is the zero-based index of
    // the first line that was wanted and not there, which equals the count of lines found.
    std::string_view error;
};

TEST_F(ScheduleFileTest, LineEndsAndTheEndOfTheText) {
    using namespace std::string_view_literals;
    const std::vector<std::string> abc = {"a", "b", "c", "d", "e", "f", "g"};
    // CR LF is one line end, but LF CR is two. In the mixed case "d\n\re\r\rf" the LF ends "d",
    // the CR after it ends an empty line, the next CR ends "e" and the one after that another
    // empty line, so the seven cells are full before "f" is reached.
    const LineCase cases[] = {
        {"CR LF", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\n", abc, ""},
        {"lone LF", "a\nb\nc\nd\ne\nf\ng\n", abc, ""},
        {"lone CR", "a\rb\rc\rd\re\rf\rg\r", abc, ""},
        {"mixed, no final end", "a\r\nb\nc\rd\n\re\r\rf\ng", {"a", "b", "c", "d", "", "e", ""}, ""},
        {"empty lines", "\r\n\r\n\n\r\r\n\n\n", {"", "", "", "", "", "", ""}, ""},
        {"longer file", "a\nb\nc\nd\ne\nf\ng\nh\ni\n", abc, ""},
        {"NUL ends the text",
         "a\nb\nc\0d\ne\nf\ng\n"sv,
         {"a", "b", "c"},
         "List index out of bounds (3)"},
        {"NUL after a line end", "a\nb\r\0\nc\n"sv, {"a", "b"}, "List index out of bounds (2)"},
        {"final line end adds no line", "a\nb\r\n", {"a", "b"}, "List index out of bounds (2)"},
        {"empty file", "", {}, "List index out of bounds (0)"},
        {"blanks kept", " a \n\tb\n", {" a ", "\tb"}, "List index out of bounds (2)"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        Write(Path("lines.txt"), c.bytes);
        GridStore grid(1);
        // A load writes cell by cell and does not take back what it wrote when the lines run out,
        // so "old" marks exactly the cells that were not reached.
        for (int col = 0; col < 7; ++col)
            grid.SetCell(col, 0, "old");
        EXPECT_EQ(LoadError(grid, Path("lines.txt")), c.error);
        for (int col = 0; col < 7; ++col) {
            const std::string expected = col < std::ssize(c.cells) ? c.cells[col] : "old";
            EXPECT_EQ(grid.Cell(col, 0), expected) << col;
        }
    }
}

TEST_F(ScheduleFileTest, CompactFileIntoMainGridStopsAtLine175) {
    GridStore compact(25);
    Fill(compact, "new");
    SaveScheduleFile(compact, Path("compact.txt"));

    GridStore grid(32);
    Fill(grid, "old");
    // A compact file has 25 * 7 = 175 lines with indices 0 to 174. Index 175 would be column 0 of
    // row 25, so rows 0 to 24 are new and the rest stay as they were.
    EXPECT_EQ(LoadError(grid, Path("compact.txt")), "List index out of bounds (175)");
    for (int row = 0; row < 32; ++row) {
        for (int col = 0; col < 7; ++col) {
            const std::string tag = row < 25 ? "new" : "old";
            EXPECT_EQ(grid.Cell(col, row), tag + std::to_string(col) + "/" + std::to_string(row));
        }
    }

    // The other way round the main program's file fills the compact grid and rows 25 to 31,
    // which it does not show, stay as they were.
    GridStore main(32);
    Fill(main, "main");
    SaveScheduleFile(main, Path("main.txt"));
    GridStore small(25);
    Fill(small, "old");
    // The file has 32 * 7 = 224 lines and the small grid takes the first 175. The surplus is no
    // error, unlike a shortage.
    LoadScheduleFile(small, Path("main.txt"));
    EXPECT_EQ(small.Cell(6, 24), "main6/24");
    EXPECT_EQ(small.Cell(0, 25), "old0/25");
}

TEST_F(ScheduleFileTest, LongLinesAreCutReportedAndTheRestLoads) {
    const std::size_t cap = ScheduleLineSplitter::kMaxLineBytes;
    // Line 1 fits exactly, lines 2 and 4 are cut, line 5 ends the text without a line end.
    const std::string bytes = std::string(cap, 'a') + "\r\n" + std::string(cap + 1, 'b') + "\nc\r" +
                              std::string(cap + 1000, 'd') + "\r\n" + std::string(3 * cap, 'e');
    Write(Path("long.txt"), bytes);
    GridStore grid(1);
    // Declared outside the try block because the second load below uses it as well. The first load
    // throws before anything is assigned, so its cut lines cannot be seen here; the splitter at
    // the end of the test checks the same bytes for them.
    LoadReport report;
    try {
        report = LoadScheduleFile(grid, Path("long.txt"));
        FAIL() << "a five-line file fills no seven cells";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (5)");
    }
    EXPECT_EQ(grid.Cell(0, 0), std::string(cap, 'a'));
    EXPECT_EQ(grid.Cell(1, 0), std::string(cap, 'b'));
    EXPECT_EQ(grid.Cell(2, 0), "c");
    EXPECT_EQ(grid.Cell(3, 0), std::string(cap, 'd'));
    EXPECT_EQ(grid.Cell(4, 0), std::string(cap, 'e'));

    // Through a whole load the report names each cut line with its length in the file.
    std::string full;
    for (int cell = 0; cell < 7; ++cell)
        full += cell == 5 ? std::string(cap + 7, 'f') + "\r\n" : "x\r\n";
    Write(Path("full.txt"), full + std::string(cap * 2, 'z'));  // past the cells: not looked at
    report = LoadScheduleFile(grid, Path("full.txt"));
    EXPECT_EQ(report.cut_lines, (std::vector<CutLine>{{6, cap + 7}}));
    EXPECT_EQ(grid.Cell(5, 0), std::string(cap, 'f'));
    EXPECT_EQ(grid.Cell(6, 0), "x");

    // Room for ten lines, more than the five in the text, makes the splitter read to the end.
    // Finish() tells it that no more bytes follow, so that the fifth line counts although no line
    // end closes it.
    ScheduleLineSplitter splitter(10);
    splitter.Feed(bytes);
    splitter.Finish();
    EXPECT_EQ(splitter.CutLines(),
              (std::vector<CutLine>{{2, cap + 1}, {4, cap + 1000}, {5, 3 * cap}}));
}

TEST_F(ScheduleFileTest, FilesAboveTheSizeLimitAreRefusedBeforeReading) {
    // The limit itself is still allowed: a file of exactly this size loads and one byte more is
    // refused. The expected message spells the number out, so a change of the constant has to
    // change that text too.
    const std::uintmax_t limit = kMaxScheduleFileBytes;
    struct SizeCase {
        std::string_view name;
        std::uintmax_t size;
        bool refused;
    };
    const SizeCase cases[] = {
        {"at the limit", limit, false},
        {"one byte over", limit + 1, true},
        {"a gigabyte without a line end", std::uintmax_t{1} << 30, true},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        const std::string path = Path("big.txt");
        // Seven short lines, then a hole that reads as NUL bytes: sparse, costs no disk.
        Write(path, "1\n2\n3\n4\n5\n6\n7\n");
        // Growing the file leaves the seven lines in front. They are enough for the one-row grid,
        // so the accepted case loads without an error whatever follows them.
        fs::resize_file(path, c.size);
        GridStore grid(1);
        for (int col = 0; col < 7; ++col)
            grid.SetCell(col, 0, "old");
        const std::string error = LoadError(grid, path);
        if (c.refused) {
            EXPECT_EQ(error, "Розклад не прочитано: файл \"" + path +
                                 "\" більший за 1048576 "
                                 "байтів, а файл розкладу не буває таким великим.");
            // A refused file changes no cell, in contrast to a file that is too short, whose lines
            // are already in the grid when the error comes.
            EXPECT_EQ(grid.Cell(0, 0), "old");
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(grid.Cell(6, 0), "7");
        }
    }
}

TEST_F(ScheduleFileTest, SplitterDoesNotCareWhereChunksEnd) {
    // The length is given because the text contains a NUL, at which a view made from the bare
    // literal would end. The 16 bytes include that NUL and the "f" after it, which must not become
    // a line.
    const std::string_view text("a\r\nb\rc\n\r\nd\r\r\ne\0f", 16);
    ScheduleLineSplitter whole(100);
    whole.Feed(text);
    whole.Finish();
    EXPECT_EQ(whole.Lines(), (std::vector<std::string>{"a", "b", "c", "", "d", "", "e"}));
    // Every place for the cut is tried, both ends included, where one chunk is empty. A cut at 2
    // parts the CR from its LF, and the LF must not count as a second line end. A cut at 15 puts
    // the NUL last in the first chunk, and the "f" in the second must still be ignored.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        ScheduleLineSplitter split(100);
        split.Feed(text.substr(0, cut));
        split.Feed(text.substr(cut));
        split.Finish();
        EXPECT_EQ(split.Lines(), whole.Lines()) << cut;
    }
    // Once it has its lines it wants no more bytes.
    ScheduleLineSplitter two(2);
    // False tells the caller to stop reading. The limit of two lines is reached inside this chunk,
    // and "c" is dropped although it was in the same call.
    EXPECT_FALSE(two.Feed("a\nb\nc\n"));
    EXPECT_EQ(two.Lines(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(ScheduleFileTest, OpenFailures) {
    GridStore grid(32);
    Fill(grid, "old");
    const std::string missing = Path("missing.txt");
    EXPECT_EQ(LoadError(grid, missing),
              "Cannot open file \"" + missing + "\". No such file or directory");
    // On POSIX systems a folder can be opened for reading, and the error comes with the first
    // read, so this case takes another path than the missing file.
    fs::create_directory(Path("folder"));
    EXPECT_EQ(LoadError(grid, Path("folder")),
              "Cannot open file \"" + Path("folder") + "\". Is a directory");
    EXPECT_EQ(grid.Cell(0, 0), "old0/0");
}

TEST_F(ScheduleFileTest, FailedSaveLeavesTheOldFile) {
    GridStore grid(32);
    InitScheduleGrid(grid, 31);

    // The name belongs to a folder: the rename fails after the temporary file was written.
    fs::create_directory(Path("plan.txt"));
    // The file inside shows that the failed save neither removed nor emptied the folder that holds
    // the wanted name.
    Write(Path("plan.txt/inside"), "keep");
    try {
        SaveScheduleFile(grid, Path("plan.txt"));
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create file \"" + Path("plan.txt") + "\". Is a directory");
    }
    EXPECT_EQ(Read(Path("plan.txt/inside")), "keep");
    EXPECT_EQ(Listing(), std::vector<std::string>{"plan.txt"});

    // A folder that does not exist.
    const std::string nowhere = Path("no/such/plan.txt");
    try {
        SaveScheduleFile(grid, nowhere);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create file \"" + nowhere + "\". No such file or directory");
    }
}

// The system's calls with one step made to fail, as a full disk or a lost device would.
class FailingCalls : public FileCalls {
public:
    enum class Step { kWrite, kFlush, kClose, kRename };
    // `error` is the errno value that the failing step leaves behind. The steps that are not
    // chosen run for real, so the files on disk are what a real failure at that point would leave.
    FailingCalls(Step step, int error) : step_(step), error_(error) {}

    // Writing half is a short write, which the caller has to continue with the rest. A request for
    // 8 bytes, continued that way, writes 4, 2 and 1 and then fails on the last single byte, so
    // both the continuation and the failure are exercised.
    long Write(int fd, const char* data, std::size_t size) override {
        // Half the bytes go out before the failure, so the temporary file is not empty.
        if (step_ == Step::kWrite && size > 1) return FileCalls::Write(fd, data, size / 2);
        return step_ == Step::kWrite ? Fail() : FileCalls::Write(fd, data, size);
    }
    int Flush(int fd) override { return step_ == Step::kFlush ? Fail() : FileCalls::Flush(fd); }
    int Close(int fd) override {
        // The real close comes first so that the test leaks no descriptor, and Fail() comes after
        // it so that errno holds the chosen error and not one from the real call.
        const int closed = FileCalls::Close(fd);  // the descriptor goes either way
        return step_ == Step::kClose ? Fail() : closed;
    }
    int Rename(const std::string& from, const std::string& to) override {
        return step_ == Step::kRename ? Fail() : FileCalls::Rename(from, to);
    }

private:
    // Follows the convention of the system calls: the reason in errno, -1 as the result. The int
    // widens to long for Write.
    int Fail() const {
        errno = error_;
        return -1;
    }
    Step step_;
    int error_;
};

TEST_F(ScheduleFileTest, AFailingStepOfTheReplacementLeavesTheOldFileWhole) {
    struct Case {
        const char* name;
        FailingCalls::Step step;
        int error;
    };
    // The error codes differ from step to step, so the message shows that the reason was kept from
    // the failing call and not overwritten while the temporary file was removed. EXDEV from the
    // rename must be reported, while the EPERM of ClosedFolderCalls below leads to a write in
    // place.
    const Case cases[] = {
        {"write", FailingCalls::Step::kWrite, ENOSPC},
        {"flush", FailingCalls::Step::kFlush, EIO},
#if defined(EDQUOT)
        {"close", FailingCalls::Step::kClose, EDQUOT},
#else
        {"close", FailingCalls::Step::kClose, ENOSPC},
#endif
        {"rename", FailingCalls::Step::kRename, EXDEV},
    };
    GridStore grid(32);
    InitScheduleGrid(grid, 31);
    const std::string path = Path("plan.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(path, "old");
        FailingCalls calls(c.step, c.error);
        try {
            SaveScheduleFile(grid, path, calls);
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot create file \"" + path + "\". " + std::strerror(c.error));
        }
        EXPECT_EQ(Read(path), "old");
        EXPECT_EQ(Listing(), std::vector<std::string>{"plan.txt"}) << "no temporary file left";
    }
    // The same grid and path now save without an error, which shows that the failures above came
    // from the injected steps.
    SaveScheduleFile(grid, path);  // the system's calls, untouched
    EXPECT_NE(Read(path), "old");
}

// A folder and a file named in Cyrillic, as an operator's own folder is: the bytes arrive under
// that very name, and load back.
TEST_F(ScheduleFileTest, AFolderInCyrillicTakesTheFileAndGivesItBack) {
    // The u8 literals give the name to the file system library as UTF-8, so the test finds the
    // file independently of the code page of the machine.
    const fs::path folder = folder_ / fs::path(u8"Інкубатор №2");
    fs::create_directories(folder);
    const std::u8string utf8 = (folder / fs::path(u8"план.txt")).u8string();
    // Copies char8_t units into chars one by one: the bytes stay the same and only the type
    // changes.
    const std::string path(utf8.begin(), utf8.end());  // the program's paths are UTF-8
    GridStore grid(32);
    InitScheduleGrid(grid, 31);
    grid.SetCell(1, 1, Utf8ToCp1251("37,8"));
    SaveScheduleFile(grid, path);
    ASSERT_TRUE(fs::exists(folder / fs::path(u8"план.txt")));
    std::ifstream in(folder / fs::path(u8"план.txt"), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(bytes.find("37,8\r\n"), std::string::npos) << "CRLF, as on every system";
    // A stream in text mode on Windows turns each LF into CR LF, so a CR LF written through it
    // would arrive as CR CR LF.
    EXPECT_EQ(bytes.find("\r\r"), std::string::npos) << "no text-mode line ends";
    GridStore loaded(32);
    LoadScheduleFile(loaded, path);
    EXPECT_EQ(loaded.Cell(1, 1), Utf8ToCp1251("37,8"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
        << "no temporary file left";
}

#if !defined(_WIN32)  // POSIX permissions, links and special files
TEST_F(ScheduleFileTest, ReplacedFileKeepsItsPermissions) {
    GridStore grid(32);
    InitScheduleGrid(grid, 31);
    const std::string path = Path("plan.txt");
    Write(path, "old");
    // Mode 0640 differs from the usual 0644 and 0600 of new files, so it can survive the
    // replacement only if the save carries it over to the new file.
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(path, mode);
    SaveScheduleFile(grid, path);
    EXPECT_EQ(fs::status(path).permissions(), mode);
    EXPECT_NE(Read(path), "old");
}

TEST_F(ScheduleFileTest, ReadOnlyFileIsNotReplacedAWritableOneInAReadOnlyFolderIs) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    GridStore grid(32);
    InitScheduleGrid(grid, 31);
    const std::string path = Path("plan.txt");
    Write(path, "old");
    // A rename asks for permission on the folder and not on the file it replaces. Without a check
    // of its own the save would therefore succeed in replacing this read-only file.
    fs::permissions(path, fs::perms::owner_read);
    EXPECT_THROW(SaveScheduleFile(grid, path), FileError);
    EXPECT_EQ(Read(path), "old");

    // A writable file in a folder that is not is written in place; a new one cannot be made.
    fs::permissions(path, fs::perms::owner_all);
    // Read and execute still let the folder be listed and its files opened, but no entry can be
    // added, renamed or removed. TearDown gives the write permission back.
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    SaveScheduleFile(grid, path);
    // "День" takes four bytes in code page 1251 and the line end two, hence the first six bytes.
    EXPECT_EQ(Read(path).substr(0, 6), Utf8ToCp1251("День\r\n"));
    EXPECT_THROW(SaveScheduleFile(grid, Path("new.txt")), FileError);
    EXPECT_EQ(Listing(), std::vector<std::string>{"plan.txt"});
}

// The system's calls in a folder that takes no new file, or no rename, with one step of the
// write in place made to fail, as a full disk or a failing device would.
class ClosedFolderCalls : public FileCalls {
public:
    // The two ways in which a folder can refuse a replacement: at once, when the temporary file is
    // created, or at the end, when it is written and should take the old file's name. In the
    // second case the temporary file has to be removed as well.
    enum class Refused { kNewFile, kRename };
    // The step of the write in place that fails. kNone lets it run through, so that only the
    // folder's refusal is tested.
    enum class Step { kNone, kReserve, kWrite, kTruncate };
    ClosedFolderCalls(Refused refused, Step step = Step::kNone, int error = 0)
        : refused_(refused), step_(step), error_(error) {}

    int CreateNew(const std::string& name, unsigned mode) override {
        return refused_ == Refused::kNewFile ? Fail(EACCES) : FileCalls::CreateNew(name, mode);
    }
    int Rename(const std::string& from, const std::string& to) override {
        return refused_ == Refused::kRename ? Fail(EPERM) : FileCalls::Rename(from, to);
    }
    // Counted before the real call, so an attempt that fails counts too. The tests use the number
    // to tell a write in place from a replacement and from no attempt at all.
    int OpenExisting(const std::string& name) override {
        ++opened_in_place;
        return FileCalls::OpenExisting(name);
    }
    // Room for the new content is asked for before the old bytes are touched. A full disk is thus
    // reported while the file is still whole.
    int Reserve(int fd, std::size_t size) override {
        return step_ == Step::kReserve ? Fail(error_) : FileCalls::Reserve(fd, size);
    }
    long Write(int fd, const char* data, std::size_t size) override {
        // Some bytes go over the old ones before the failure.
        if (step_ == Step::kWrite && size > 1) return FileCalls::Write(fd, data, size / 2);
        return step_ == Step::kWrite ? Fail(error_) : FileCalls::Write(fd, data, size);
    }
    int Truncate(int fd, std::size_t size) override {
        return step_ == Step::kTruncate ? Fail(error_) : FileCalls::Truncate(fd, size);
    }

    int opened_in_place = 0;

private:
    static int Fail(int error) {
        errno = error;
        return -1;
    }
    Refused refused_;
    Step step_;
    int error_;
};

TEST_F(ScheduleFileTest, AWritableFileInAClosedFolderIsSavedInPlace) {
    GridStore grid(32);
    InitScheduleGrid(grid, 31);
    const std::string path = Path("plan.txt");
    SaveScheduleFile(grid, path);
    // The result of an ordinary replacement serves as the pattern: the write in place must give
    // the same bytes.
    const std::string saved = Read(path);
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    struct Case {
        const char* name;
        ClosedFolderCalls::Refused refused;
        std::string old_content;
    };
    // The old content is once shorter and once three times longer than the new. After the longer
    // one, two thirds of the old bytes would remain at the end if the file were not cut to the new
    // length.
    const Case cases[] = {
        {"no new file, a shorter old one", ClosedFolderCalls::Refused::kNewFile, "old"},
        {"no new file, a longer old one", ClosedFolderCalls::Refused::kNewFile,
         std::string(3 * saved.size(), 'o')},
        {"no rename", ClosedFolderCalls::Refused::kRename, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(path, c.old_content);
        fs::permissions(path, mode);
        // The word struct is needed because a function named stat exists beside the type.
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        ClosedFolderCalls calls(c.refused);
        SaveScheduleFile(grid, path, calls);
        EXPECT_EQ(calls.opened_in_place, 1);
        EXPECT_EQ(Read(path), saved) << "cut to the new length";
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        // A replacement by rename would give the path another inode. The same number before and
        // after proves that the old file itself was written.
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, not a new one";
        EXPECT_EQ(fs::status(path).permissions(), mode);
        EXPECT_EQ(Listing(), std::vector<std::string>{"plan.txt"}) << "no temporary file left";
    }

    // The same error reporting when the write in place fails; a full disk is met before any
    // byte changes.
    struct FailCase {
        const char* name;
        ClosedFolderCalls::Step step;
        int error;
        // True where the failure comes before the first byte is overwritten. After a failed write
        // or cut the old content is already damaged, so the test then checks only the message and
        // the listing.
        bool old_whole;
    };
    const FailCase failures[] = {
        {"full disk", ClosedFolderCalls::Step::kReserve, ENOSPC, true},
        {"write", ClosedFolderCalls::Step::kWrite, EIO, false},
        {"cut", ClosedFolderCalls::Step::kTruncate, EIO, false},
    };
    for (const FailCase& c : failures) {
        SCOPED_TRACE(c.name);
        Write(path, "old");
        ClosedFolderCalls calls(ClosedFolderCalls::Refused::kNewFile, c.step, c.error);
        try {
            SaveScheduleFile(grid, path, calls);
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot create file \"" + path + "\". " + std::strerror(c.error));
        }
        if (c.old_whole) {
            EXPECT_EQ(Read(path), "old");
        }
        EXPECT_EQ(Listing(), std::vector<std::string>{"plan.txt"});
    }

    // Nothing to write in place: a new file still needs the folder.
    ClosedFolderCalls calls(ClosedFolderCalls::Refused::kNewFile);
    const std::string fresh = Path("fresh.txt");
    try {
        SaveScheduleFile(grid, fresh, calls);
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + fresh + "\". Permission denied");
    }
    // With no file under that name the save reports the refusal of the folder, and the write in
    // place is not even tried.
    EXPECT_EQ(calls.opened_in_place, 0);
}

TEST_F(ScheduleFileTest, SavingThroughALinkReplacesTheFileItNames) {
    GridStore grid(32);
    InitScheduleGrid(grid, 31);
    Write(Path("real.txt"), "old");
    // A rename onto the link's own name would put a plain file in place of the link and leave
    // real.txt with its old text. The save has to find the file behind the link first.
    fs::create_symlink(Path("real.txt"), Path("link.txt"));
    SaveScheduleFile(grid, Path("link.txt"));
    EXPECT_TRUE(fs::is_symlink(Path("link.txt")));
    EXPECT_EQ(Read(Path("real.txt")).substr(0, 6), Utf8ToCp1251("День\r\n"));
}

// A load that waited for a pipe's writer or a terminal's input would hang the suite instead of
// failing it.
class HangGuard {
public:
    HangGuard()
        : thread_([this] {
              std::unique_lock lock(mutex_);
              // The predicate is checked before the wait as well, so a test that finishes before
              // this thread gets here is not missed, and a spurious wakeup does not end the wait.
              if (!cv_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; })) {
                  std::fputs("hung on a special file\n", stderr);
                  // The test's thread would be stuck inside a system call and could not be made to
                  // return from here, so the whole process is ended.
                  std::abort();
              }
          }) {}
    ~HangGuard() {
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex, so the change cannot fall between the waiting thread's check of
            // the flag and its going to sleep, where the notification would be lost.
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    // Declared last because members are built in the order of declaration: the thread starts at
    // once and uses the mutex, the condition variable and the flag.
    std::thread thread_;
};

// A pseudo-terminal's slave: a real character device that the test owns, never the machine's.
class PtySlave {
public:
    PtySlave() : master_(::posix_openpt(O_RDWR | O_NOCTTY)) {
        // The slave can be opened by name only after grantpt and unlockpt. If a step fails, path_
        // stays empty, and the test asserts that it is not.
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
            path_ = ::ptsname(master_);
        }
    }
    ~PtySlave() {
        // The master stays open for the object's whole life, since the slave's device goes away
        // with it.
        if (master_ >= 0) ::close(master_);
    }
    const std::string& path() const { return path_; }

private:
    int master_;
    std::string path_;
};

TEST_F(ScheduleFileTest, SpecialFilesAreNeitherReplacedNorRead) {
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    fs::create_symlink(Path("pipe"), Path("to-pipe.txt"));
    const PtySlave pty;
    ASSERT_FALSE(pty.path().empty());
    fs::create_symlink(pty.path(), Path("to-terminal.txt"));
    struct SpecialCase {
        std::string path;
        std::string_view kind;
    };
    const SpecialCase cases[] = {
        {Path("pipe"), kPipeKind},
        {Path("to-pipe.txt"), kPipeKind},  // the link is refused for what it leads to
        {pty.path(), kDeviceKind},
        {Path("to-terminal.txt"), kDeviceKind},
    };
    GridStore grid(32);
    Fill(grid, "old");
    for (const SpecialCase& c : cases) {
        SCOPED_TRACE(c.path);
        // One guard for each case, so each has its own 20 seconds. Opening a pipe blocks until the
        // other end is opened too, and here nobody opens it.
        HangGuard guard;
        try {
            SaveScheduleFile(grid, c.path);
            ADD_FAILURE() << "saved";
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Розклад не збережено: \"" + c.path + "\" — не звичайний файл, а " +
                          std::string(c.kind) + ". Виберіть інше ім'я файлу.");
        }
        // The load names the same kind of file as the save but ends without the advice to choose
        // another name.
        EXPECT_EQ(LoadError(grid, c.path), "Розклад не прочитано: \"" + c.path +
                                               "\" — не звичайний файл, а " + std::string(c.kind) +
                                               ".");
        EXPECT_EQ(grid.Cell(0, 0), "old0/0");
    }
    // symlink_status does not follow links, so this looks at the entry itself: the pipe is still a
    // pipe, not a regular file put in its place.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(Path("pipe"))));
    EXPECT_TRUE(fs::is_symlink(Path("to-pipe.txt")));
    EXPECT_TRUE(fs::is_character_file(pty.path()));
    EXPECT_EQ(Listing(), (std::vector<std::string>{"pipe", "to-pipe.txt", "to-terminal.txt"}));
}

#endif

TEST(ScheduleFileName, AppendsTxtUnlessPresent) {
    // The ending counts in either case of its letters and needs its dot: "txt" becomes "txt.txt"
    // while ".txt" stays. Another ending is kept and added to, and a ".txt" in the folder's name
    // does not count.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"plan", "plan.txt"},         {"plan.txt", "plan.txt"},
        {"plan.TXT", "plan.TXT"},     {"plan.Txt", "plan.Txt"},
        {"plan.csv", "plan.csv.txt"}, {"dir.txt/plan", "dir.txt/plan.txt"},
        {"txt", "txt.txt"},           {".txt", ".txt"},
    };
    for (const auto& [chosen, saved] : cases) {
        EXPECT_EQ(ScheduleFileName(std::string(chosen)), saved) << chosen;
    }
}

}  // namespace
}  // namespace ovistat::schedule
