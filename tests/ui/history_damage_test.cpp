// A damaged history in both programs' windows: a file damaged before the program starts is set
// aside with one status line naming it and its new name, and the recording goes on in a fresh
// file that begins with the event saying so; a file damaged while the program runs is shown by
// the history view as far as it can be read, with a line that says the file is damaged; a path
// that is a folder, a pipe or a link to a device is refused with its reason. The damaged files
// are made by the test from sound ones.
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <qcustomplot.h>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "history/history_db.h"
#include "history/history_reader.h"
#include "history/history_texts.h"
#include "tests/history/damaged_files.h"
#include "tests/history/history_test_support.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/window_rig.h"
#include "ui/history_view/history_recorder.h"
#include "ui/history_view/history_texts.h"
#include "ui/history_view/history_view.h"
#include "ui/incubator/application.h"

using namespace ovistat;
using ui::testing::WindowRig;

namespace {

namespace fs = std::filesystem;
using test_support::FileBytes;
using test_support::RootPage;
using test_support::SqlInteger;

constexpr int kWait = 10000;
constexpr std::int64_t kT0 = 1'766'000'000'000;
constexpr int kRows = 6000;  // a readings tree of two levels, so a leaf can fail alone
constexpr char kPort[] = "/dev/ttyUSB3";

QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const char* ProgramOf(bool compact) {
    return compact ? "ovistat-compact" : "ovistat";
}

// Rows one every ten seconds with an event every hundredth, in a session of the program on
// kPort, written and closed. `keep_log`: written by a child that ends without closing the file,
// as a killed program does, so its log is left beside it.
void MakeHistory(const std::string& path, const char* program, int from, int to,
                 bool keep_log = false) {
    auto write = [&] {
        history::DbOptions options;
        options.durability = history::Durability::kBulk;
        auto* db = new history::HistoryDb(path, options);
        history::WriterSession session{history::SessionInfo{program, kPort, kT0}, 0};
        std::vector<history::WriteItem> batch;
        for (int i = from; i < to; ++i) {
            batch.push_back(test_support::SequenceRow(kT0 + i * 10'000LL, i));
            if (i % 100 == 0) {
                batch.push_back(
                    history::Event{kT0 + i * 10'000LL, history::EventKind::kStart, "START", ""});
            }
            // Several commits, so a log holds more than one.
            if (batch.size() >= 500) {
                db->WriteBatch(batch, session);
                batch.clear();
            }
        }
        db->WriteBatch(batch, session);
        if (!keep_log) delete db;
    };
    if (!keep_log) {
        write();
        return;
    }
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        write();
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QVERIFY(fs::exists(path + "-wal"));
}

// Eight bytes of zeros over the header of a page: its type becomes no type at all.
void ZeroPage(const std::string& path, std::int64_t page) {
    QVERIFY(page > 1);
    QVERIFY(test_support::ZeroPageHeader(path, page));
}

std::int64_t MiddleReadingsLeaf(const std::string& path) {
    return SqlInteger(path,
                      "SELECT pageno FROM dbstat WHERE name = 'readings' AND pagetype = 'leaf'"
                      " ORDER BY pageno LIMIT 1 OFFSET (SELECT count(*) / 2 FROM dbstat"
                      " WHERE name = 'readings' AND pagetype = 'leaf')");
}

std::vector<std::string> AsideFiles(const fs::path& folder) {
    return test_support::AsideFiles(folder, "history.sqlite");
}

ui::RecorderOptions Options() {
    ui::RecorderOptions options;
    options.locale = QLocale(QLocale::Ukrainian, QLocale::Ukraine);
    options.store.commit_interval = std::chrono::milliseconds(20);
    options.now = [] { return kT0 + kRows * 10'000LL; };
    return options;
}

enum class Damage { kReadingsRoot, kEventsIndex, kReadingsLeaf, kCutMidPage, kLogOfAnother };

// Damages the sound, closed history at `path` (kLogOfAnother makes its own).
void MakeDamage(Damage damage, const std::string& path, const char* program) {
    switch (damage) {
        case Damage::kReadingsRoot:
            ZeroPage(path, RootPage(path, "readings"));
            break;
        case Damage::kEventsIndex:
            ZeroPage(path, RootPage(path, "events_by_time"));
            break;
        case Damage::kReadingsLeaf:
            ZeroPage(path, MiddleReadingsLeaf(path));
            break;
        case Damage::kCutMidPage:
            fs::resize_file(
                path, fs::file_size(path) - static_cast<std::uintmax_t>(
                                                SqlInteger(path, "PRAGMA page_size") * 5 / 2));
            break;
        case Damage::kLogOfAnother: {
            // A killed program's log, and then its database replaced by another history laid
            // out otherwise, as a restored backup would be.
            const std::string other = path + ".other";
            MakeHistory(other, program, 0, 700);
            fs::remove(path);
            MakeHistory(path, program, 0, kRows, true);
            fs::remove(path + "-shm");
            fs::copy_file(other, path, fs::copy_options::overwrite_existing);
            fs::remove(other);
            break;
        }
    }
}

}  // namespace

Q_DECLARE_METATYPE(Damage)

class HistoryDamageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::SetUpApplication(*qobject_cast<QApplication*>(qApp)); }

    void damagedFileIsSetAsideAndRecordingGoesOn_data() {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<bool>("surely_damaged");  // SQLite may take a foreign log as sound
        for (const bool compact : {false, true}) {
            const char* program = ProgramOf(compact);
            QTest::addRow("%s, the readings' root page", program)
                << compact << Damage::kReadingsRoot << true;
            QTest::addRow("%s, the events' index", program)
                << compact << Damage::kEventsIndex << true;
            QTest::addRow("%s, a page amid the readings", program)
                << compact << Damage::kReadingsLeaf << true;
            QTest::addRow("%s, cut off mid-page", program)
                << compact << Damage::kCutMidPage << true;
            QTest::addRow("%s, a crashed log beside another file", program)
                << compact << Damage::kLogOfAnother << false;
        }
    }
    // The program starts on a damaged file: one status line names the file and where it went,
    // the damaged file keeps its bytes, and the fresh file holds the event that says so and
    // the session's own events, the closing one too.
    void damagedFileIsSetAsideAndRecordingGoesOn() {
        QFETCH(bool, compact);
        QFETCH(Damage, damage);
        QFETCH(bool, surely_damaged);
        test_support::TempFolder folder("history-damage-ui");
        const std::string path = (folder.path() / "history.sqlite").string();
        const char* program = ProgramOf(compact);
        if (damage != Damage::kLogOfAnother) MakeHistory(path, program, 0, kRows);
        MakeDamage(damage, path, program);
        const std::string before = FileBytes(path);

        bool set_aside = false;
        {
            WindowRig rig(compact ? variant::CompactVariant() : variant::MainVariant());
            rig.window->SetPortText(kPort);
            QStringList lines;
            ui::HistoryRecorder recorder(ui::HookupOf(*rig.window), QString::fromStdString(path),
                                         program, Options());
            connect(&recorder, &ui::HistoryRecorder::StatusChanged, this,
                    [&](const QString& text) { lines.append(text); });
            QVERIFY(recorder.Store().Flush(std::chrono::milliseconds(kWait)));
            QCoreApplication::processEvents();
            const std::vector<std::string> aside = AsideFiles(folder.path());
            set_aside = !aside.empty();
            if (surely_damaged) QVERIFY(set_aside);
            if (set_aside) {
                QCOMPARE(aside.size(), std::size_t{1});
                const QString said =
                    Utf8(history::texts::kDamagedPrefix) + QString::fromStdString(path) +
                    Utf8(history::texts::kDamagedMiddle) + QString::fromStdString(aside[0]) +
                    Utf8(history::texts::kDamagedSuffix);
                QTRY_COMPARE_WITH_TIMEOUT(lines, QStringList{said}, kWait);
                QVERIFY2(rig.window->StatusArea()->currentMessage().endsWith(said),
                         qPrintable(rig.window->StatusArea()->currentMessage()));
                QVERIFY2(FileBytes(aside[0]) == before, "the damaged file keeps its bytes");
            } else {
                QVERIFY(lines.isEmpty());
            }
            // The view reads the file recording goes on in and finds nothing amiss there.
            ui::HistoryView& view = recorder.View();
            view.ShowRange(ui::HistoryView::QuickRange::kAll);
            const QString message = view.findChild<QLabel*>("HistoryMessage")->text();
            QVERIFY2(!message.contains(Utf8(ui::texts::kDamagedFile).left(12)),
                     qPrintable(message));
        }
        history::HistoryReader fresh(path);
        const std::vector<history::StoredEvent> events = fresh.Events(0, INT64_MAX);
        auto count = [&](history::EventKind kind) {
            return std::count_if(events.begin(), events.end(), [&](const history::StoredEvent& e) {
                return e.event.kind == kind;
            });
        };
        QCOMPARE(count(history::EventKind::kProgramStart), 1);
        QCOMPARE(count(history::EventKind::kProgramEnd), 1);
        QCOMPARE(count(history::EventKind::kHistorySetAside), set_aside ? 1 : 0);
        if (set_aside) {
            QVERIFY(fresh.Rows(0, INT64_MAX).empty());
            QCOMPARE(fresh.Sessions().size(), std::size_t{1});
        }
        QVERIFY(!fresh.damaged());
    }

    void pathThatIsNoFileIsRefusedInTheStatusBar_data() {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("kind");
        for (const bool compact : {false, true}) {
            const char* program = ProgramOf(compact);
            QTest::addRow("%s, a folder", program) << compact << "folder";
            QTest::addRow("%s, a pipe", program) << compact << "pipe";
            QTest::addRow("%s, a link to a device", program) << compact << "device";
        }
    }
    // A history path that names no file a history can live in: the status bar names the
    // reason, nothing is made beside it, and the program goes on.
    void pathThatIsNoFileIsRefusedInTheStatusBar() {
        QFETCH(bool, compact);
        QFETCH(QString, kind);
        test_support::TempFolder folder("history-damage-ui");
        const fs::path path = folder.path() / "history.sqlite";
        std::string says = std::string(history::texts::kSpecialMiddle);
        if (kind == "folder") {
            fs::create_directory(path);
            says = history::texts::kFolderSuffix;
        } else if (kind == "pipe") {
            QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
            says += history::texts::kPipeKind;
        } else {
            fs::create_symlink("/dev/null", path);
            says += history::texts::kDeviceKind;
        }
        WindowRig rig(compact ? variant::CompactVariant() : variant::MainVariant());
        QStringList lines;
        {
            ui::HistoryRecorder recorder(ui::HookupOf(*rig.window),
                                         QString::fromStdString(path.string()), ProgramOf(compact),
                                         Options());
            connect(&recorder, &ui::HistoryRecorder::StatusChanged, this,
                    [&](const QString& text) { lines.append(text); });
            const QString said = Utf8(history::texts::kHistoryPrefix) + u'«' +
                                 QString::fromStdString(path.string()) +
                                 QString::fromStdString(says);
            QTRY_VERIFY_WITH_TIMEOUT(!lines.isEmpty(), kWait);
            QVERIFY2(lines.first().startsWith(said), qPrintable(lines.first()));
            QVERIFY2(rig.window->StatusArea()->currentMessage().contains(said),
                     qPrintable(rig.window->StatusArea()->currentMessage()));
        }
        QCOMPARE(lines.size(), 1);
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            QVERIFY2(!fs::exists(path.string() + suffix), suffix);
        QVERIFY(!fs::exists("/dev/null-journal"));
    }

    void viewOfFileDamagedWhileRecordingSaysSo_data() {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<Damage>("damage");
        for (const bool compact : {false, true}) {
            const char* program = ProgramOf(compact);
            QTest::addRow("%s, a page amid the readings", program)
                << compact << Damage::kReadingsLeaf;
            QTest::addRow("%s, the readings' root page", program)
                << compact << Damage::kReadingsRoot;
            QTest::addRow("%s, the events' index", program) << compact << Damage::kEventsIndex;
        }
    }
    // The file goes bad under a running program (a failing disk): the view draws what can be
    // read, in order, and says that the file is damaged.
    void viewOfFileDamagedWhileRecordingSaysSo() {
        QFETCH(bool, compact);
        QFETCH(Damage, damage);
        test_support::TempFolder folder("history-damage-ui");
        const std::string path = (folder.path() / "history.sqlite").string();
        const char* program = ProgramOf(compact);
        MakeHistory(path, program, 0, kRows);

        WindowRig rig(compact ? variant::CompactVariant() : variant::MainVariant());
        rig.window->SetPortText(kPort);
        ui::HistoryRecorder recorder(ui::HookupOf(*rig.window), QString::fromStdString(path),
                                     program, Options());
        QVERIFY(recorder.Store().Flush(std::chrono::milliseconds(kWait)));
        // The writer's log folded in, so the damage is what a reader of the file meets.
        {
            sqlite3* other = nullptr;
            QCOMPARE(sqlite3_open(path.c_str(), &other), SQLITE_OK);
            QCOMPARE(
                sqlite3_exec(other, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
                SQLITE_OK);
            sqlite3_close(other);
        }
        MakeDamage(damage, path, program);

        ui::HistoryView& view = recorder.View();
        // The middle half: drawn from its rows, and where rows are lost, from their summaries.
        view.resize(1000, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.SetRange(kT0 + kRows / 4 * 10'000LL, kT0 + kRows * 3 / 4 * 10'000LL);
        QCOMPARE(view.findChild<QLabel*>("HistoryMessage")->text(),
                 Utf8(ui::texts::kDamagedFile).arg(QString::fromStdString(path)));
        const QString snapshots = qEnvironmentVariable("OVISTAT_HISTORY_SNAPSHOTS");
        if (!snapshots.isEmpty()) {
            view.grab().save(snapshots + QStringLiteral("/history-damaged-%1-%2.png")
                                             .arg(ProgramOf(compact))
                                             .arg(static_cast<int>(damage)));
        }
        // What is drawn is what was written: T1 is the row's number over a hundred.
        {
            QVERIFY(view.Graph(1).dataCount() > 0);
            double last = -1;
            for (auto point = view.Graph(1).data()->constBegin();
                 point != view.Graph(1).data()->constEnd(); ++point) {
                if (std::isnan(point->value)) continue;
                const double row = (point->key * 1000 - kT0) / 10'000.0;
                QVERIFY(row >= kRows / 4 && row <= kRows * 3 / 4);
                // T1 rises with the row, so a column's points lie within its rows' values.
                QVERIFY2(std::abs(point->value * 100 - row) <= 5,
                         qPrintable(QString("row %1: T1 %2").arg(row).arg(point->value)));
                QVERIFY(point->key >= last);
                last = point->key;
            }
        }
    }
};

QTEST_MAIN(HistoryDamageTest)
#include "history_damage_test.moc"
