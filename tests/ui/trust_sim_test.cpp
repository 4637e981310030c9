// What lets the operator trust the schedule, in both programs against ovistat-sim on a
// pseudo-terminal: the write that proves itself (matching, with changed days marked), the
// questions before a write, the answer watch for every command, the input dropped during a
// transmission, the label after a failed Connect, the device-lost line after a reconnect, the
// status lines and the modified mark, and the keyboard and size of the window.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>

#include "link/engine_events.h"
#include "ui/incubator/application.h"
#include "ui/incubator/gauge_bar.h"
#include "ui/incubator/schedule_grid.h"
#include "ui/incubator/session_journal.h"
#include "window_rig.h"

using namespace ovistat;
using namespace ovistat::ui::testing;
using namespace std::chrono_literals;

namespace {

constexpr int kWait = 10000;
// Short, so that a table of silent commands does not take minutes; long enough that a loaded
// machine still sees every answer that does come in time.
constexpr auto kAnswerTimeout = 1500ms;

// What the engine told the window, as the tests read it.
class Recorder : public link::EngineEvents {
public:
    void MessageStarted(char letter) override { started += letter; }
    void CommandSent(char command) override { commands += command; }
    std::string started;
    std::string commands;
};

const variant::VariantProfile& Program(bool compact) {
    return compact ? variant::CompactVariant() : variant::MainVariant();
}

QStringList SimArgs(bool compact) {
    return compact ? QStringList{"--compact"} : QStringList{};
}

struct Session {
    Session(bool compact_program, const QStringList& sim_args, RigTiming timing = {})
        : compact(compact_program),
          controller(WithRawLog(compact_program, sim_args, folder)),
          rig(Program(compact_program), nullptr, std::move(timing)) {
        hears_engine = rig.window->Session().AttachEngineListener(events);
    }
    static QStringList WithRawLog(bool compact, QStringList args, const QTemporaryDir& folder) {
        if (compact) args << "--compact";
        return args << "--raw-log" << folder.filePath("raw");
    }

    // Connects; the main program waits for the controller's "O", so that a command sent before
    // it has arrived does not discard it and meet it later as a reply.
    void Connect() {
        rig.ConnectTo(controller.Port());
        if (!compact)
            QTRY_VERIFY_WITH_TIMEOUT(events.started.find('O') != std::string::npos, kWait);
    }
    // Reads the controller's table and waits for its status line.
    void Read() {
        const auto& journal = rig.Find<ui::JournalStatusBar>("StatusArea")->Entries();
        const std::size_t before = journal.size();
        rig.Click("Прочитати");
        QTRY_VERIFY_WITH_TIMEOUT(
            journal.size() > before && Status().contains("Прочитано з контролера"), kWait);
    }
    QString Status() const { return rig.window->StatusAreaText(); }
    QByteArray Received() const {
        QFile raw(folder.filePath("raw"));
        return raw.open(QIODevice::ReadOnly) ? raw.readAll() : QByteArray();
    }
    ui::ScheduleGridModel& Model() const {
        return *rig.Find<ui::ScheduleGridView>("strngrd1")->GridModel();
    }
    // The marked cells as "col,row" texts.
    QStringList Marked() const {
        QStringList cells;
        for (int row = 1; row < rig.window->Grid().RowCount(); ++row) {
            for (int col = 1; col <= 6; ++col) {
                if (Model().Marked(col, row)) cells << QString("%1,%2").arg(col).arg(row);
            }
        }
        return cells;
    }
    // The operator types `text` into a cell.
    void Type(int col, int row, const QString& text) const {
        Model().setData(Model().index(row, col), text, Qt::EditRole);
    }

    bool compact;
    QTemporaryDir folder;
    Simulator controller;
    WindowRig rig;
    Recorder events;
    session::Attachment hears_engine;
};

void AddPrograms() {
    QTest::addColumn<bool>("compact");
    QTest::newRow("main") << false;
    QTest::newRow("compact") << true;
}

// The days a write covers and the line that proves them all matched.
QString AllMatched(bool compact) {
    return compact ? "Контролер тримає перелічені коди: 24 дні"
                   : "Записано й перевірено: 30 днів; також надіслано, але при читанні контролер "
                     "їх не повертає: 31";
}

// The main program's write: the read-back follows by itself. The compact one lists the codes,
// and its next read is what proves them.
void Write(Session& s) {
    s.rig.Click("Записати");
    if (!s.compact) return;
    QTRY_VERIFY_WITH_TIMEOUT(s.Status().contains("Коди таблиці перелічено"), kWait);
    s.rig.Click("Прочитати");
}

}  // namespace

class TrustSimTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::SetUpApplication(*qobject_cast<QApplication*>(qApp)); }

    void writeThatMatchesIsVerified_data() { AddPrograms(); }
    void writeThatMatchesIsVerified() {
        QFETCH(bool, compact);
        Session s(compact, {});
        s.Connect();
        s.Read();
        QVERIFY(s.Status().endsWith(compact ? "Прочитано з контролера: 24 дні"
                                            : "Прочитано з контролера: 30 днів"));
        Write(s);
        QTRY_VERIFY_WITH_TIMEOUT(s.Status().endsWith(AllMatched(compact)), kWait);
        QCOMPARE(s.Marked(), QStringList());
        QCOMPARE(s.rig.questions, QStringList());  // a table read from the controller: no question
        QVERIFY(!s.rig.window->isWindowModified());
        QCOMPARE(s.rig.errors, QStringList());

        // The journal holds each result with its time, and opens from the status bar.
        auto* bar = s.rig.Find<ui::JournalStatusBar>("StatusArea");
        QStringList lines;
        for (const auto& entry : bar->Entries())
            lines << entry.text;
        const auto holds = [&lines](const QString& text) {
            return std::any_of(lines.begin(), lines.end(), [&text](const QString& line) {
                return QRegularExpression("^\\d\\d:\\d\\d:\\d\\d  ").match(line).hasMatch() &&
                       line.endsWith(text);
            });
        };
        QVERIFY2(
            holds(compact ? "Прочитано з контролера: 24 дні" : "Прочитано з контролера: 30 днів"),
            qPrintable(lines.join('\n')));
        QVERIFY2(holds(AllMatched(compact)), qPrintable(lines.join('\n')));
        if (compact) {
            QVERIFY(
                holds("Коди таблиці перелічено, у контролер нічого не надіслано; «Прочитати» "
                      "порівняє перелічені коди з тим, що тримає контролер"));
        }
        QTest::mouseClick(bar->JournalButton(), Qt::LeftButton);
        QVERIFY(bar->Journal() != nullptr && bar->Journal()->isVisible());
        QCOMPARE(bar->JournalList()->count(), static_cast<int>(lines.size()));
        QVERIFY(bar->JournalList()
                    ->item(bar->JournalList()->count() - 1)
                    ->text()
                    .endsWith(AllMatched(compact)));
        // The bar shows the newest line in the room it has, never cut without saying so; the
        // whole line is its tooltip.
        const QString shown = bar->ShownText();
        QVERIFY(shown == s.Status() || shown.endsWith(QChar(0x2026)));
        QVERIFY(bar->toolTip().contains(AllMatched(compact)));
    }

    // Days the controller holds otherwise are named and marked; each marked cell's tooltip
    // names the value sent (the compact program: listed) and the value returned, and the
    // table's menu puts the operator's values back, marked as not yet written.
    void changedDaysAreMarkedNamedAndRestored_data() { AddPrograms(); }
    void changedDaysAreMarkedNamedAndRestored() {
        QFETCH(bool, compact);
        Session s(compact, {"--echo-change", "3,17"});
        s.Connect();
        s.Read();
        const QString day3 = s.rig.CellText(2, 3);
        Write(s);
        const QString verb = compact ? "Контролер тримає не ті коди" : "Записано, але";
        QTRY_VERIFY_WITH_TIMEOUT(s.Status().contains(verb), kWait);
        QString line = compact ? "Контролер тримає не ті коди, що перелічено, для днів 3, 17: у "
                                 "таблиці тепер його значення (позначено; перелічені — у "
                                 "підказці клітинки)"
                               : "Записано, але контролер повернув інше для днів 3, 17 "
                                 "(позначено в таблиці)";
        if (!compact) line += "; також надіслано, але при читанні контролер їх не повертає: 31";
        QVERIFY2(s.Status().endsWith(line), qPrintable(s.Status()));
        QCOMPARE(s.Marked(), QStringList({"2,3", "2,17"}));
        const QModelIndex marked = s.Model().index(3, 2);
        QVERIFY(s.Model().data(marked, Qt::BackgroundRole).isValid());
        QVERIFY(!s.Model().data(s.Model().index(3, 1), Qt::BackgroundRole).isValid());
        const QString returned = QString::number(day3.toInt() + 1);
        QCOMPARE(s.rig.CellText(2, 3), returned);
        const QString tip = s.Model().data(marked, Qt::ToolTipRole).toString();
        const QString sent_line = (compact ? "Перелічено: «" : "Надіслано: «") + day3 + "»";
        const QString back_line =
            (compact ? "Контролер тримає: «" : "Контролер повернув: «") + returned + "»";
        QVERIFY2(tip.contains(sent_line) && tip.contains(back_line), qPrintable(tip));

        // An edit clears its own mark and keeps the operator's text; the menu entry puts the
        // sent value back into the other cell.
        auto* view = s.rig.Find<ui::ScheduleGridView>("strngrd1");
        QCOMPARE(view->contextMenuPolicy(), Qt::ActionsContextMenu);
        QAction* restore = nullptr;
        for (QAction* action : view->actions())
            if (action->objectName() == "RestoreSent") restore = action;
        QVERIFY(restore != nullptr);
        QVERIFY(restore->isEnabled());
        s.Type(2, 17, "41");
        QCOMPARE(s.Marked(), QStringList({"2,3"}));
        restore->trigger();
        QCOMPARE(s.rig.CellText(2, 3), day3);
        QCOMPARE(s.rig.CellText(2, 17), QString("41"));
        QCOMPARE(s.Marked(), QStringList());
        QVERIFY(s.Model().Unwritten(2, 3));
        QVERIFY(!s.Model().Unwritten(2, 17));
        const QString unwritten = s.Model().data(marked, Qt::ToolTipRole).toString();
        QVERIFY2(unwritten.contains("Ще не записано в контролер: «" + day3 + "»") &&
                     unwritten.contains("Контролер тримає: «" + returned + "»"),
                 qPrintable(unwritten));
        QVERIFY(s.Status().endsWith(
            "Повернуто в таблицю ваші значення для днів 3; їх ще не записано в контролер"));
        QVERIFY(s.rig.window->isWindowModified());
        QVERIFY(!restore->isEnabled());

        // A read shows the controller's table: it holds the restored value, and the edit it
        // replaces is named and marked.
        s.Read();
        QVERIFY2(s.Status().endsWith("; ваші незаписані зміни для днів 17 замінено значеннями "
                                     "контролера (позначено)"),
                 qPrintable(s.Status()));
        QCOMPARE(s.rig.CellText(2, 3), day3);
        QCOMPARE(s.Marked(), QStringList({"2,17"}));
        QVERIFY(!s.Model().Unwritten(2, 3));
    }

    // The journal keeps every result of a session in its order, each with its time: an error a
    // box told, a read, a write and its check, a save, a load and a command left unanswered.
    void journalHoldsEachResult_data() { AddPrograms(); }
    void journalHoldsEachResult() {
        QFETCH(bool, compact);
        Session s(compact, {"--silent", "G"}, {kAnswerTimeout, {}});
        QTemporaryDir dir;
        s.rig.ConnectTo("/dev/ovistat-no-such-port");
        QCOMPARE(s.rig.errors.size(), 1);
        s.Connect();
        s.Read();
        Write(s);
        QTRY_VERIFY_WITH_TIMEOUT(s.Status().endsWith(AllMatched(compact)), kWait);
        s.rig.save_dialog->answers = {dir.filePath("plan")};
        s.rig.Click("Зберегти в");
        s.rig.open_dialog->answers = {dir.filePath("plan.txt")};
        s.rig.Click("Прочитати з");
        s.rig.Click("START");
        QTRY_VERIFY_WITH_TIMEOUT(s.Status().endsWith("Контролер не відповідає на «START»"), kWait);

        QStringList expected = {s.rig.errors[0], compact ? "Прочитано з контролера: 24 дні"
                                                         : "Прочитано з контролера: 30 днів"};
        if (compact) expected << "Коди таблиці перелічено";
        expected << AllMatched(compact) << "Збережено: plan.txt"
                 << "Завантажено: plan.txt"
                 << "Контролер не відповідає на «START»";
        auto* bar = s.rig.Find<ui::JournalStatusBar>("StatusArea");
        bar->OpenJournal();
        QStringList lines;
        for (int i = 0; i < bar->JournalList()->count(); ++i)
            lines << bar->JournalList()->item(i)->text();
        qsizetype at = 0;
        for (const QString& text : expected) {
            while (at < lines.size() && !lines[at].contains(text))
                ++at;
            QVERIFY2(at < lines.size(),
                     qPrintable(text + " missing or out of order in:\n" + lines.join('\n')));
            QVERIFY2(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d  ").match(lines[at]).hasMatch(),
                     qPrintable(lines[at]));
        }
    }

    // A read over edits not yet written names the days it replaced and marks their cells with
    // the operator's value, which the table's menu gives back.
    void readOverUnwrittenEditsSaysSo_data() { AddPrograms(); }
    void readOverUnwrittenEditsSaysSo() {
        QFETCH(bool, compact);
        Session s(compact, {});
        s.Connect();
        s.Read();
        const QString held = s.rig.CellText(1, 2);
        s.Type(1, 2, "39,9");
        s.Type(4, 5, s.rig.CellText(4, 5));  // unchanged: nothing to say
        s.Read();
        QVERIFY2(s.Status().endsWith("; ваші незаписані зміни для днів 2 замінено значеннями "
                                     "контролера (позначено)"),
                 qPrintable(s.Status()));
        QCOMPARE(s.rig.CellText(1, 2), held);
        QCOMPARE(s.Marked(), QStringList({"1,2"}));
        const QString tip = s.Model().data(s.Model().index(2, 1), Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains("Ваше незаписане значення: «39,9»") &&
                     tip.contains("Контролер тримає: «" + held + "»"),
                 qPrintable(tip));
        s.rig.window->findChild<ui::ScheduleGridView*>("strngrd1")->actions().at(0)->trigger();
        QCOMPARE(s.rig.CellText(1, 2), QString("39,9"));
        QVERIFY(s.Model().Unwritten(1, 2));
        QVERIFY(s.rig.window->isWindowModified());

        // A read of a table without edits adds nothing.
        s.Read();
        s.Read();
        QVERIFY(s.Status().endsWith(compact ? "Прочитано з контролера: 24 дні"
                                            : "Прочитано з контролера: 30 днів"));
        QCOMPARE(s.Marked(), QStringList());
    }

    // A fresh table is nothing the operator meant to send: No sends nothing at all, Yes the
    // bytes a write has always sent.
    void startupTableAsksFirst_data() { AddPrograms(); }
    void startupTableAsksFirst() {
        QFETCH(bool, compact);
        Session s(compact, {});
        s.Connect();
        const QByteArray connect_bytes = compact ? "" : "K";
        s.rig.answers = {false};
        s.rig.Click("Записати");
        QCOMPARE(s.rig.questions.size(), 1);
        QVERIFY(s.rig.questions[0].startsWith("Таблицю не прочитано з контролера"));
        QTest::qWait(500);
        QCOMPARE(s.Received(), connect_bytes);
        QCOMPARE(s.events.commands, std::string(compact ? "" : "K"));

        s.rig.answers = {true};
        s.rig.Click("Записати");
        QCOMPARE(s.rig.questions.size(), 2);
        QByteArray today = connect_bytes + "S";
        if (!compact) {
            today += QByteArray("01").repeated(8) + QByteArray("0000oo00oooo0000").repeated(31);
            today += QByteArray(1, '\0') + "ER";
            QTRY_COMPARE_WITH_TIMEOUT(s.Received(), today, kWait);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(s.Status().contains("Коди таблиці перелічено"), kWait);
            QCOMPARE(s.Received(), today);
        }
    }

    // Cells that are no numbers are listed before the write; on Yes it goes ahead unchanged.
    void oddCellsAreListed_data() { AddPrograms(); }
    void oddCellsAreListed() {
        QFETCH(bool, compact);
        Session s(compact, {});
        s.Connect();
        s.Type(2, 2, "abc");
        s.Type(1, 5, "37,5,1");
        s.rig.answers = {true};
        s.rig.Click("Записати");
        QCOMPARE(s.rig.questions.size(), 1);  // edited: no start-up question
        QVERIFY(s.rig.questions[0].contains("день 2, Вологість %: «abc»"));
        QVERIFY(s.rig.questions[0].contains("день 5, Температура: «37,5,1»"));
        const char reply = compact ? 'S' : 'R';
        QTRY_VERIFY_WITH_TIMEOUT(!s.events.started.empty() && s.events.started.back() == reply,
                                 kWait);

        // The main program's read-back has put the controller's 0 where "abc" was.
        s.Type(2, 2, "abc");
        s.rig.answers = {false};
        s.rig.Click("Записати");
        QCOMPARE(s.rig.questions.size(), 2);
        const std::string commands = s.events.commands;
        QTest::qWait(300);
        QCOMPARE(s.events.commands, commands);
    }

    void answerWatchNamesWhatGotNoAnswer_data() {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("silent");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("named");
        QTest::newRow("main K") << false << "K"
                                << "Connect"
                                << "«Connect» (K)";
        QTest::newRow("main R") << false << "R"
                                << "Прочитати"
                                << "«Прочитати»";
        QTest::newRow("main S") << false << "S"
                                << "Записати"
                                << "«Записати»";
        QTest::newRow("main G") << false << "G"
                                << "START"
                                << "«START»";
        QTest::newRow("main E") << false << "E"
                                << "Записати"
                                << "кінець передачі таблиці (E)";
        QTest::newRow("compact R") << true << "R"
                                   << "Прочитати"
                                   << "«Прочитати»";
        QTest::newRow("compact S") << true << "S"
                                   << "Записати"
                                   << "«Записати»";
        QTest::newRow("compact G") << true << "G"
                                   << "START"
                                   << "«START»";
    }
    void answerWatchNamesWhatGotNoAnswer() {
        QFETCH(bool, compact);
        QFETCH(QString, silent);
        QFETCH(QString, button);
        QFETCH(QString, named);
        Session s(compact, {"--silent", silent}, {kAnswerTimeout, {}});
        s.rig.window->Grid().SetCell(1, 1, "37,5");
        if (button == "Connect") {
            s.rig.ConnectTo(s.controller.Port());
        } else {
            s.Connect();
            s.rig.Click(button.toStdString());
        }
        const QString line = "Контролер не відповідає на " + named;
        QTRY_VERIFY_WITH_TIMEOUT(s.Status().endsWith(line), kWait);
        // A transmission leaves the gauge full; with no "E" coming it goes back to 0.
        QCOMPARE(s.rig.window->findChild<ui::GaugeBar*>("Gauge1")->Progress(), 0);
        // Nothing else changes: the window stays connected.
        QCOMPARE(s.rig.EnabledPattern(), QString(kConnectedPattern));
    }

    // Disconnecting ends the wait: no line blames the controller for a reply it could not send.
    // On the session's clock, not after a sleep: long past the time-out, the wait is run; with
    // the port still open it says so (the check sees what it would miss), after Disconnect not.
    void answerWatchStopsAtDisconnect_data() {
        QTest::addColumn<bool>("disconnect");
        QTest::newRow("connected") << false;
        QTest::newRow("disconnected") << true;
    }
    void answerWatchStopsAtDisconnect() {
        QFETCH(bool, disconnect);
        std::int64_t now_ms = 0;
        Session s(false, {"--silent", "R"},
                  {std::chrono::hours(1), {}, [&now_ms] { return now_ms; }});
        s.Connect();
        s.rig.Click("Прочитати");
        if (disconnect) s.rig.Click("Disconnect");
        now_ms += std::chrono::milliseconds(std::chrono::hours(2)).count();
        s.rig.window->Session().Tick();
        QCOMPARE(s.Status().contains("не відповідає"), !disconnect);
    }

    // A reply with a code that is no integer: the status bar says the read is incomplete, at
    // which row and column, with the conversion's own text where it always was; no box opens,
    // the rows before it are read and the journal keeps the line.
    void readWithACodeThatIsNoIntegerIsIncomplete_data() { AddPrograms(); }
    void readWithACodeThatIsNoIntegerIsIncomplete() {
        QFETCH(bool, compact);
        PtyPeer peer;
        WindowRig rig(Program(compact));
        rig.ConnectTo(peer.Path());
        rig.Click("Прочитати");
        std::string reply = "R\r\r";
        for (int group = 1; group <= 32; ++group) {
            for (int field = 1; field <= 8; ++field)
                reply += (group == 5 && field == 3 ? "p5" : "12") + std::string("\r");
        }
        peer.Write(reply);
        QTRY_VERIFY_WITH_TIMEOUT(rig.window->StatusAreaText().contains("не повністю"), kWait);
        const QString status = rig.window->StatusAreaText();
        QVERIFY2(status.contains(QRegularExpression(
                     "^\\d\\d:\\d\\d:\\d\\d  Таблицю прочитано не повністю: у рядку 4, "
                     "стовпець «Вологість %», контролер надіслав не число; рядки 4–")),
                 qPrintable(status));
        QVERIFY2(status.endsWith("('p5' is not a valid integer value)"), qPrintable(status));
        QCOMPARE(rig.errors, QStringList());
        QCOMPARE(rig.CellText(2, 3), QString("12"));
        QCOMPARE(rig.CellText(2, 4), QString(""));
        const auto& entries = rig.Find<ui::JournalStatusBar>("StatusArea")->Entries();
        QVERIFY(!entries.empty() && entries.back().text == status);
    }

    // The main program's read-back never comes: the write is not claimed as verified.
    void writeWithoutReadBackIsUnverified() {
        Session s(false, {"--silent", "R"}, {kAnswerTimeout, {}});
        s.Connect();
        s.Type(1, 1, "37,5");
        s.rig.Click("Записати");
        QTRY_VERIFY_WITH_TIMEOUT(
            s.Status().endsWith(
                "Записано без перевірки: контролер не повернув таблицю після запису"),
            kWait);
        QVERIFY(!s.Status().contains("перевірено:"));
    }

    // The write goes out paced over the event loop: between two codes the loop runs, and the
    // clicks and keys that come meanwhile are dropped, not replayed; the busy cursor shows.
    void inputDuringTheTransmissionIsDropped() {
        QWidget* target = nullptr;
        QWidget* read_button = nullptr;
        int pauses = 0;
        int loop_ran_at = 0;  // the pause at which a call queued at the 100th one ran
        bool busy = true;
        const auto pause = [&](std::chrono::milliseconds asked) {
            const QCursor* cursor = QApplication::overrideCursor();
            busy = busy && cursor != nullptr && cursor->shape() == Qt::BusyCursor;
            if (++pauses != 100) return asked;
            QMetaObject::invokeMethod(
                qApp, [&] { loop_ran_at = pauses; }, Qt::QueuedConnection);
            for (QWidget* button : {target, read_button}) {
                const QPointF inside(5, 5);
                QCoreApplication::postEvent(
                    button,
                    new QMouseEvent(QEvent::MouseButtonPress, inside, button->mapToGlobal(inside),
                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
                QCoreApplication::postEvent(
                    button,
                    new QMouseEvent(QEvent::MouseButtonRelease, inside, button->mapToGlobal(inside),
                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
            }
            QCoreApplication::postEvent(
                read_button, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
            QCoreApplication::postEvent(
                read_button, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
            return asked;
        };
        Session s(false, {}, {std::chrono::milliseconds(5000), pause});
        target = s.rig.Button("Записати");
        read_button = s.rig.Button("Прочитати");
        s.rig.window->show();
        s.Connect();
        s.Type(1, 1, "37,5");
        s.rig.Click("Записати");
        QTRY_VERIFY_WITH_TIMEOUT(s.Status().contains("Записано"), kWait);
        QTest::qWait(500);
        QCOMPARE(pauses, 256);
        QCOMPARE(loop_ran_at, 100);
        QVERIFY(busy);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // Connect's K, the write's S, the transmission's E and the read-back's R; nothing more.
        QCOMPARE(s.events.commands, std::string("KSER"));
        QCOMPARE(s.rig.questions, QStringList());
        // The buttons take clicks again afterwards.
        s.rig.Click("Прочитати");
        QTRY_COMPARE_WITH_TIMEOUT(s.events.commands, std::string("KSERR"), kWait);
    }

    // Disconnect is taken in the middle of a write: nothing more goes out ("E" neither), the
    // window says where the write stopped, takes input again and connects again.
    void disconnectStopsAWriteUnderWay() {
        WindowRig* rig = nullptr;
        int pauses = 0;
        const auto pause = [&](std::chrono::milliseconds asked) {
            if (++pauses == 100) {
                QMetaObject::invokeMethod(
                    qApp, [&] { rig->Click("Disconnect"); }, Qt::QueuedConnection);
            }
            return asked;
        };
        Session s(false, {}, {std::chrono::milliseconds(5000), pause});
        rig = &s.rig;
        s.rig.window->show();
        s.Connect();
        s.Type(1, 1, "37,5");
        s.rig.Click("Записати");
        QTRY_COMPARE_WITH_TIMEOUT(s.rig.Label(), QString("OFF"), kWait);
        QCOMPARE(pauses, 100);
        QCOMPARE(s.events.commands, std::string("KS"));
        QVERIFY2(s.Status().contains(
                     "Розклад записано не весь: код 5 з 8 рядка 12 не передано (порт закрито)"),
                 qPrintable(s.Status()));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(s.rig.EnabledPattern(), QString(kDisconnectedPattern));
        QCOMPARE(s.rig.errors, QStringList());
        s.Connect();
        QCOMPARE(s.rig.EnabledPattern(), QString(kConnectedPattern));
    }

    void connectFailsOffAndReconnectClearsTheLostLine_data() { AddPrograms(); }
    void connectFailsOffAndReconnectClearsTheLostLine() {
        QFETCH(bool, compact);
        WindowRig rig(Program(compact));
        rig.ConnectTo("/dev/ovistat-no-such-port");
        QCOMPARE(rig.errors.size(), 1);
        QCOMPARE(rig.Label(), QString("OFF"));
        QCOMPARE(rig.EnabledPattern(), QString(kDisconnectedPattern));

        auto first = std::make_unique<Simulator>(SimArgs(compact));
        rig.ConnectTo(first->Port());
        QCOMPARE(rig.Label(), QString("ON"));
        first.reset();  // the controller goes away
        QTRY_COMPARE_WITH_TIMEOUT(rig.EnabledPattern(), QString(kDisconnectedPattern), kWait);
        QVERIFY(!rig.window->StatusAreaText().isEmpty());
        Simulator second(SimArgs(compact));
        rig.ConnectTo(second.Port());
        QCOMPARE(rig.Label(), QString("ON"));
        QCOMPARE(rig.window->StatusAreaText(), QString());
    }

    // Saving and loading say so with the file's name; the title's mark follows the table against
    // what was last read, written, loaded or saved.
    void savesAndLoadsAreToldAndTheTitleMarksChanges_data() { AddPrograms(); }
    void savesAndLoadsAreToldAndTheTitleMarksChanges() {
        QFETCH(bool, compact);
        Session s(compact, {});
        QTemporaryDir dir;
        s.Connect();
        QVERIFY(!s.rig.window->isWindowModified());
        s.Type(1, 2, "37,5");
        QVERIFY(s.rig.window->isWindowModified());
        s.rig.save_dialog->answers = {dir.filePath("plan")};
        s.rig.Click("Зберегти в");
        QVERIFY(s.Status().endsWith("  Збережено: plan.txt"));
        QVERIFY(!s.rig.window->isWindowModified());
        s.Type(1, 2, "38");
        QVERIFY(s.rig.window->isWindowModified());
        s.Type(1, 2, "37,5");  // back to what was saved
        QVERIFY(!s.rig.window->isWindowModified());
        s.Type(1, 2, "38");
        s.rig.open_dialog->answers = {dir.filePath("plan.txt")};
        s.rig.Click("Прочитати з");
        QVERIFY(s.Status().endsWith("  Завантажено: plan.txt"));
        QCOMPARE(s.rig.CellText(1, 2), QString("37,5"));
        QVERIFY(!s.rig.window->isWindowModified());
        s.Read();
        QVERIFY(!s.rig.window->isWindowModified());
    }

    // Enter in the port selector connects; Tab leaves the grid; the selector's tooltip is its
    // whole text; the window goes no smaller than the size at which every control is in it.
    void keyboardPortAndSize_data() { AddPrograms(); }
    void keyboardPortAndSize() {
        QFETCH(bool, compact);
        PtyPeer peer;
        WindowRig rig(Program(compact));
        rig.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
        rig.window->SetPortText(peer.Path());
        auto* combo = rig.Find<QComboBox>("ComboBox1");
        QCOMPARE(combo->toolTip(), peer.Path());
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        QVERIFY(rig.window->Port().IsOpen());
        QCOMPARE(rig.Label(), QString("ON"));

        auto* grid = rig.Find<QTableView>("strngrd1");
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Tab);
        QVERIFY(!grid->hasFocus());

        const variant::VariantProfile& profile = Program(compact);
        QCOMPARE(rig.window->minimumSize(), QSize(profile.window_width, profile.window_height));
        rig.window->resize(200, 150);
        QCOMPARE(rig.window->size(), rig.window->minimumSize());
        // A page lays out its controls when it is shown, so each page is looked at in turn.
        auto* pages = rig.window->findChild<QTabWidget*>("pgc1");
        for (int page = 0; page < (pages != nullptr ? pages->count() : 1); ++page) {
            if (pages != nullptr) pages->setCurrentIndex(page);
            QApplication::processEvents();
            for (int number = 1; number <= 9; ++number) {
                auto* button = rig.Find<QPushButton>(("Button" + std::to_string(number)).c_str());
                if (!button->isVisible()) continue;
                const QRect shown(button->mapTo(rig.window.get(), QPoint(0, 0)), button->size());
                QVERIFY2(rig.window->rect().contains(shown), qPrintable(button->objectName()));
            }
        }
    }
};

QTEST_MAIN(TrustSimTest)
#include "trust_sim_test.moc"
