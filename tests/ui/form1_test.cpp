// The main program's window offscreen: start-up state, layout and growth, the two control states
// over a pseudo-terminal, the error display, a vanished device, saving and loading the table, and
// (for both programs) the status box's text after each receive event.
#include <QAbstractItemModel>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include "serial/posix_serial_port.h"
#include "tests/support/engine_rig.h"
#include "tests/support/grid_headers.h"
#include "ui/incubator/application.h"
#include "ui/incubator/status_box.h"
#include "window_rig.h"

using namespace ovistat;
using namespace ovistat::ui::testing;

namespace {

// A file that cannot be opened gives an empty string, so the failure shows up in the caller's
// comparison with the expected contents.
std::string ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

// Line i holds "L" and i, counted from 0, so a loaded cell's text tells which line of the file it
// came from: a count of 175 writes L0 to L174. A failed QVERIFY marks the test as failed but
// returns from this helper only; the caller goes on.
void WriteLines(const QString& path, int count) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < count; ++i)
        file.write(QByteArray("L") + QByteArray::number(i) + "\r\n");
}

// The file a freshly started main program saves, built from the texts as the operator knows them.
std::string FreshMainFile() {
    std::string out;
    for (const char* header : test_support::kGridHeaders)
        out += Cp1251(header) + "\r\n";
    for (int day = 1; day <= 31; ++day) {
        out += std::to_string(day) + "\r\n";
        for (int col = 1; col < 7; ++col)
            out += "\r\n";
    }
    return out;
}

}  // namespace

// The tests build their own windows, so no table, port or error list passes from one to the next.
// What they share is the application object and its process-wide settings.
class Form1Test : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the other slots, so the application is set up before the
    // first window is built.
    void initTestCase() { ui::SetUpApplication(*qobject_cast<QApplication*>(qApp)); }

    void startsOnTheTablePageDisconnected() {
        WindowRig rig(variant::MainVariant());
        // The placeholder shows the unsaved-changes mark; a fresh table has none.
        QCOMPARE(rig.window->windowTitle(), QString("Мікроклімат[*]"));
        QVERIFY(!rig.window->isWindowModified());
        auto* pages = rig.Find<QTabWidget>("pgc1");
        QCOMPARE(pages->currentIndex(), 0);
        QCOMPARE(pages->tabText(0), QString("Таблиця"));
        QCOMPARE(pages->tabText(1), QString("Графік"));
        QCOMPARE(rig.Label(), QString("OFF"));
        QCOMPARE(rig.EnabledPattern(), QString(kDisconnectedPattern));
        // One comparison covers both halves: boxes 1 to 6 must start cleared and box 7 must start
        // checked.
        for (int box = 1; box <= 7; ++box)
            QCOMPARE(rig.CheckBox(box)->isChecked(), box == 7);
        auto* status = rig.Find<QTextEdit>("RichEdit1");
        // An empty text document has a single block, so nine blocks mean the status lines are
        // there from the start, though blank. Status text is written by line number, which needs
        // the lines to exist.
        QCOMPARE(status->document()->blockCount(), 9);
        QVERIFY(status->toPlainText().trimmed().isEmpty());
        QVERIFY(rig.errors.isEmpty());
    }

    void gridShowsHeaderAndDays() {
        WindowRig rig(variant::MainVariant());
        auto* view = rig.Find<QTableView>("strngrd1");
        QAbstractItemModel* model = view->model();
        // Row 0 is the table's own header row, which makes 1 + 31 rows. Day n therefore sits at
        // model row n, with no offset between the model and the stored table.
        QCOMPARE(model->rowCount(), 32);
        QCOMPARE(model->columnCount(), 7);
        for (int col = 0; col < 7; ++col)
            QCOMPARE(model->headerData(col, Qt::Horizontal).toString(),
                     QString(test_support::kGridHeaders[col]));
        for (int row = 1; row <= 31; ++row) {
            QCOMPARE(model->index(row, 0).data().toString(), QString::number(row));
            // Column 0 holds the day numbers and must stay read-only; column 3 stands for the
            // columns the operator fills in.
            QVERIFY(!(model->flags(model->index(row, 0)) & Qt::ItemIsEditable));
            QVERIFY(model->flags(model->index(row, 3)) & Qt::ItemIsEditable);
        }
        const int widths[] = {30, 68, 64, 47, 110, 154, 154};
        for (int col = 0; col < 7; ++col)
            QCOMPARE(view->columnWidth(col), widths[col]);

        // An edit reaches the store as code page 1251, a character outside it as "?".
        QVERIFY(model->setData(model->index(2, 1), QString("37,5 ї€😀")));
        // The model is indexed by row then column, the store by column then row, so index(2, 1) is
        // Cell(1, 2). The emoji takes two UTF-16 units in the QString but must come out as a
        // single "?".
        QCOMPARE(rig.window->Grid().Cell(1, 2), Cp1251("37,5 ї€") + "?");
        // A write to the day column must be refused by setData itself; the missing editable flag
        // only keeps the view from offering an editor.
        QVERIFY(!model->setData(model->index(2, 0), QString("x")));
    }

    // Each row gives an object name, the place as x, y, width and height within the control's
    // parent, and the caption. The caption is compared only when the control is a button, so the
    // rows for other kinds leave it empty.
    void controlsSitAtTheirDesignPlaces_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Button1") << "Button1" << QRect(136, 0, 55, 25) << "Connect";
        QTest::newRow("Button2") << "Button2" << QRect(200, 0, 63, 25) << "Disconnect";
        QTest::newRow("Button4") << "Button4" << QRect(725, 0, 75, 25) << "Прочитати";
        QTest::newRow("Button3") << "Button3" << QRect(725, 32, 75, 25) << "Записати";
        QTest::newRow("Button8") << "Button8" << QRect(725, 64, 75, 25) << "Зберегти в";
        QTest::newRow("Button9") << "Button9" << QRect(725, 96, 75, 25) << "Прочитати з";
        QTest::newRow("Gauge1") << "Gauge1" << QRect(5, 0, 692, 25) << "";
        QTest::newRow("Button7") << "Button7" << QRect(576, 192, 97, 25) << "Очистити графік";
        QTest::newRow("Button5") << "Button5" << QRect(576, 222, 97, 19) << "START";
        QTest::newRow("Button6") << "Button6" << QRect(576, 254, 97, 19) << "STOP";
        QTest::newRow("CheckBox3") << "CheckBox3" << QRect(700, 64, 97, 17) << "середнє (T1 T2)";
        QTest::newRow("CheckBox6") << "CheckBox6" << QRect(700, 152, 97, 17) << "середнє (T3 T4)";
        QTest::newRow("CheckBox7") << "CheckBox7" << QRect(700, 176, 97, 17) << "Вологість %";
        QTest::newRow("RichEdit1") << "RichEdit1" << QRect(130, 308, 375, 105) << "";
        // The chart's negative design offset is cut at the page's edge, keeping its far corner.
        QTest::newRow("cht1") << "cht1" << QRect(0, 0, 673, 297) << "";
    }
    // Runs once per data row, each time with a new window, so a page switched for one control
    // cannot affect the next.
    void controlsSitAtTheirDesignPlaces() {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QFETCH(QString, caption);
        WindowRig rig(variant::MainVariant());
        rig.window->show();
        // Show both pages once so each is laid out.
        rig.Find<QTabWidget>("pgc1")->setCurrentIndex(1);
        QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
        QWidget* control = rig.Find(name.toLatin1().constData());
        // geometry() is relative to the parent widget, so the places in the table do not depend on
        // the window's frame or the tab bar.
        QCOMPARE(control->geometry(), place);
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            QCOMPARE(button->text(), caption);
            // The buttons over the chart are drawn above it.
            if (control->isVisible()) {
                // childAt gives the topmost visible child at a point, here one 5 pixels inside the
                // button. If the chart were stacked above the button, the chart would come back
                // instead. Controls on the page behind are not visible and skip this check.
                QCOMPARE(rig.window->childAt(control->mapTo(rig.window.get(), QPoint(5, 5))),
                         control);
            }
        }
    }

    void nothingIsCutOffAndTheGridAndChartGrow() {
        WindowRig rig(variant::MainVariant());
        rig.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
        auto* pages = rig.Find<QTabWidget>("pgc1");
        auto* grid = rig.Find<QTableView>("strngrd1");
        QWidget* chart = rig.Find("cht1");
        // A widget's geometry and its parent's rect() share one coordinate system, with the
        // parent's corner at 0, 0, so they can be compared without mapping.
        const auto inside_parent = [](QWidget* control) {
            return control->parentWidget()->rect().contains(control->geometry());
        };
        // Returns the name of the first control that sticks out of its parent, or an empty string
        // when none does. Comparing the result with an empty string makes a failure print the
        // control's name.
        const auto check_all = [&] {
            for (int page = 0; page < 2; ++page) {
                pages->setCurrentIndex(page);
                // Layout work is posted as events, so they are handled before any geometry is
                // read; otherwise the places from before the page switch could be measured.
                QApplication::processEvents();
                for (QWidget* control : rig.window->findChildren<QWidget*>()) {
                    // Controls on the other page are not visible and wait for their own turn of
                    // the loop. Unnamed ones are passed over because their empty name, if
                    // returned, would read as success.
                    if (control->objectName().isEmpty() || !control->isVisible()) continue;
                    if (!inside_parent(control)) return control->objectName();
                }
            }
            return QString();
        };
        QCOMPARE(check_all(), QString());
        // check_all leaves the second page in front, and a scroll bar on a hidden page does not
        // count as visible, so the table page has to come back first.
        pages->setCurrentIndex(0);
        // At the design size the grid's lower rows are reached by scrolling, not cut off.
        QVERIFY(grid->verticalScrollBar()->isVisible());

        // Both sizes are taken after check_all has shown each page once, so the chart has been
        // laid out although its page is now hidden.
        const QSize grid_before = grid->size();
        const QSize chart_before = chart->size();
        rig.window->resize(rig.window->size() + QSize(300, 200));
        QApplication::processEvents();
        // Besides checking the edges, this brings each page to the front at the new size, so the
        // grid and the chart are both laid out again before their sizes are compared.
        QCOMPARE(check_all(), QString());
        QCOMPARE(grid->size(), grid_before + QSize(300, 200));
        QCOMPARE(chart->size(), chart_before + QSize(300, 200));
        // This button keeps its distance from the right edge: growing the window by 300 moves it
        // from x 725 to 1025, while the grid takes up the added width.
        QCOMPARE(rig.Button("Прочитати")->x(), 725 + 300);
        // The status box keeps its distance from the bottom edge, so 200 more pixels of height
        // move it from y 308 to 508.
        QCOMPARE(rig.Find("RichEdit1")->y(), 308 + 200);
    }

    void connectsAndDisconnectsOverAPseudoTerminal() {
        // Declared before the rig and so destroyed after it: the terminal's far end is still there
        // while the window is torn down.
        PtyPeer peer;
        WindowRig rig(variant::MainVariant());
        rig.ConnectTo(peer.Path());
        QCOMPARE(rig.errors, QStringList());
        QCOMPARE(rig.Label(), QString("ON"));
        QCOMPARE(rig.EnabledPattern(), QString(kConnectedPattern));
        // Connecting sends the single command "K". The whole text read is compared, so another
        // byte read in that time would fail the test as well.
        QCOMPARE(peer.ReadFor(std::chrono::milliseconds(200)), std::string("K"));
        QVERIFY(rig.window->Port().IsOpen());

        rig.Click("Disconnect");
        QCOMPARE(rig.errors, QStringList());
        QCOMPARE(rig.Label(), QString("OFF"));
        QCOMPARE(rig.EnabledPattern(), QString(kDisconnectedPattern));
        QVERIFY(!rig.window->Port().IsOpen());

        // Closing the window closes an open port, without a question.
        rig.ConnectTo(peer.Path());
        // Makes sure the second connection really opened, on the same terminal as the first;
        // without it the check after close() would also pass for a port that was never open.
        QVERIFY(rig.window->Port().IsOpen());
        // close() returns true only if the window accepted the close event, so a refused close
        // fails here.
        QVERIFY(rig.window->close());
        QVERIFY(!rig.window->Port().IsOpen());
    }

    void connectFailuresShowTheMessageWithAFullStop() {
        PtyPeer peer;
        // A second port object keeps the terminal open until the test ends, which makes the
        // window's attempt meet a busy device. Its callback drops whatever it is handed, since
        // nothing received on this side matters.
        serial::PosixSerialPort other([](std::function<void()>) {});
        other.SetPortName(peer.Path().toStdString());
        other.Open();

        WindowRig rig(variant::MainVariant());
        rig.ConnectTo(peer.Path());
        rig.ConnectTo("/dev/ovistat-no-such-port");
        // The list keeps the messages in the order they were shown, so this also proves that each
        // failed attempt reported exactly one error.
        QCOMPARE(rig.errors, QStringList({"Порт занят другой программой.",
                                          "Попытка открыть несуществующий COM-порт."}));
        // Connect sets "ON" before it opens; a refused port puts "OFF" back.
        QCOMPARE(rig.Label(), QString("OFF"));
        QCOMPARE(rig.EnabledPattern(), QString(kDisconnectedPattern));
    }

    // The window is built without the rig, so the real modal box appears. It holds the mouse click
    // until it is closed, and the timer, running in the box's own event loop, is what reads it and
    // closes it.
    void theRealErrorBoxIsCaptionedOvistat() {
        ui::Form1 window(variant::MainVariant(), WithSystemPort());
        QString text, title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Ticks that come before the box is up find no modal widget and simply wait for the
            // next one.
            if (box == nullptr) return;
            // The properties are copied out before accept(), because the box cannot be relied on
            // to exist once the click has returned.
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            buttons = box->standardButtons();
            box->accept();
        });
        // Has to start before the click, which does not return while the box is open.
        poll.start(20);
        window.findChild<QComboBox*>("ComboBox1")->setEditText("/dev/ovistat-no-such-port");
        QTest::mouseClick(window.findChild<QPushButton*>("Button1"), Qt::LeftButton);
        QCOMPARE(text, QString("Попытка открыть несуществующий COM-порт."));
        QCOMPARE(title, QString("Ovistat"));
        QCOMPARE(icon, QMessageBox::Critical);
        // Compares the whole set of buttons, so an extra button beside OK would fail too.
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }

    void aFailedPortListingLeavesEveryButtonEnabled() {
        auto port = std::make_unique<link::testing::ScriptedPort>();
        // The ports are listed while the window is being built, so the failure is arranged before
        // the port is handed to the rig.
        port->fail_listing = true;
        WindowRig rig(variant::MainVariant(), std::move(port));
        QCOMPARE(rig.errors, QStringList({"Ошибка обращения к системному реестру."}));
        // All ten digits are "1": the failed listing cuts the start-up short before the buttons
        // take their disconnected state, so this pattern is expected here in place of
        // kDisconnectedPattern.
        QCOMPARE(rig.EnabledPattern(), QString("1111111111"));
        QCOMPARE(rig.Find<QComboBox>("ComboBox1")->count(), 0);
        // The steps before the listing did run.
        QVERIFY(rig.CheckBox(7)->isChecked());
        // The last day's number shows that the table was filled right to its final row before the
        // listing failed.
        QCOMPARE(rig.CellText(0, 31), QString("31"));
    }

    void theListedPortsFillTheSelectorFirstShown() {
        auto port = std::make_unique<link::testing::ScriptedPort>();
        port->ports = {"COM1", "COM10", "COM2"};
        WindowRig rig(variant::MainVariant(), std::move(port));
        auto* combo = rig.Find<QComboBox>("ComboBox1");
        QCOMPARE(combo->count(), 3);
        // With no choice made by the operator the selector shows the first name in the list, so
        // Connect has a port to work with straight away.
        QCOMPARE(combo->currentText(), QString("COM1"));
    }

    void aVanishedDeviceGoesBackToDisconnectedWithoutABox() {
        auto peer = std::make_unique<PtyPeer>();
        WindowRig rig(variant::MainVariant());
        rig.ConnectTo(peer->Path());
        QCOMPARE(rig.EnabledPattern(), QString(kConnectedPattern));
        // The far end goes away while the window still holds its side open, as when an adapter is
        // unplugged.
        peer->HangUp();
        // The loss is noticed through the event loop, some time after the hang-up. This macro
        // keeps the loop running and returns as soon as the label changes, with 5 seconds as the
        // limit.
        QTRY_COMPARE_WITH_TIMEOUT(rig.Label(), QString("OFF"), 5000);
        QCOMPARE(rig.EnabledPattern(), QString(kDisconnectedPattern));
        // The operator learns of the loss from the status area, which must have some text, while
        // the error list stays empty.
        QVERIFY(!rig.window->StatusAreaText().isEmpty());
        QVERIFY(rig.errors.isEmpty());
        QVERIFY(!rig.window->Port().IsOpen());
    }

    void savesTheTextsCollectedBeforeTheDialog() {
        QTemporaryDir dir;
        WindowRig rig(variant::MainVariant());
        // The answer has no extension; the file is looked for below as "plan.txt", so the save has
        // to add it.
        rig.save_dialog->answers = {dir.filePath("plan")};
        // A cell the engine writes while the dialog is open is not in this file.
        rig.save_dialog->while_open = [&] { rig.window->Grid().SetCell(1, 1, "36,6"); };
        rig.window->Button8Click();
        QCOMPARE(rig.errors, QStringList());
        const std::string saved = ReadAll(dir.filePath("plan.txt"));
        // Compared byte for byte. Cell (1, 1) is the file's ninth line and must still be blank,
        // although the grid already held "36,6" when the file was written.
        QCOMPARE(saved, FreshMainFile());
        // The late write is missing from the file only; the grid itself keeps it.
        QCOMPARE(rig.CellText(1, 1), QString("36,6"));
    }

    void cancellingEitherDialogChangesNothing() {
        QTemporaryDir dir;
        WindowRig rig(variant::MainVariant());
        // A value that a fresh table does not have, so a load or a reset that slipped through
        // would be seen.
        rig.window->Grid().SetCell(2, 3, "55");
        rig.save_dialog->answers = {QString()};
        rig.open_dialog->answers = {QString()};
        rig.window->Button8Click();
        rig.window->Button9Click();
        // Each dialog must have been asked once; otherwise an unchanged table could just mean that
        // the handlers did nothing.
        QCOMPARE(rig.save_dialog->asked, 1);
        QCOMPARE(rig.open_dialog->asked, 1);
        QCOMPARE(rig.errors, QStringList());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
        QCOMPARE(rig.CellText(2, 3), QString("55"));
    }

    void loadsWhatWasSavedAndStopsAtAShortFile() {
        QTemporaryDir dir;
        WindowRig rig(variant::MainVariant());
        rig.window->Grid().SetCell(1, 5, "37,8");
        rig.window->Grid().SetCell(6, 31, "30");
        rig.save_dialog->answers = {dir.filePath("round")};
        rig.window->Button8Click();
        // The cells are emptied and a header is overwritten after saving, so only the load can
        // bring the three texts back.
        rig.window->Grid().SetCell(1, 5, "");
        rig.window->Grid().SetCell(6, 31, "");
        rig.window->Grid().SetCell(0, 0, "x");
        rig.open_dialog->answers = {dir.filePath("round.txt")};
        rig.window->Button9Click();
        QCOMPARE(rig.errors, QStringList());
        QCOMPARE(rig.CellText(1, 5), QString("37,8"));
        QCOMPARE(rig.CellText(6, 31), QString("30"));
        QCOMPARE(rig.CellText(0, 0), QString("День"));
        // The view's header reads the same stored row 0, so a loaded file changes the column
        // titles along with the cells.
        QCOMPARE(rig.Find<QTableView>("strngrd1")->model()->headerData(0, Qt::Horizontal),
                 QVariant(QString("День")));

        // 175 lines are 25 full rows of seven, so the file covers rows 0 to 24 and ends exactly at
        // a row's end.
        WriteLines(dir.filePath("short.txt"), 175);
        rig.open_dialog->answers = {dir.filePath("short.txt")};
        rig.window->Button9Click();
        // The message ends in ")": no full stop. The line after it names the compact program's
        // file; a file of any other short length says only how short it is.
        QCOMPARE(rig.errors, QStringList({"List index out of bounds (175)\nЦе файл таблиці "
                                          "компактної програми: 175 рядків, а ця програма "
                                          "потребує 224."}));
        // Lines are put into the table until one is missing, and nothing is rolled back. L174
        // lands in column 6 of row 24, since 24 * 7 + 6 = 174, and the rows from 25 on keep what
        // the earlier load left there.
        QCOMPARE(rig.CellText(0, 0), QString("L0"));
        QCOMPARE(rig.CellText(6, 24), QString("L174"));
        QCOMPARE(rig.CellText(0, 25), QString("25"));
        QCOMPARE(rig.CellText(6, 31), QString("30"));

        WriteLines(dir.filePath("shorter.txt"), 3);
        rig.open_dialog->answers = {dir.filePath("shorter.txt")};
        rig.window->Button9Click();
        // Only the newest message is read, because the list still holds the one from the file of
        // 175 lines.
        QCOMPARE(rig.errors.last(), QString("List index out of bounds (3)\nРядків у файлі: 3, а ця "
                                            "програма потребує 224."));
    }

    void aCutLineIsNamedInTheStatusAreaAndTheFileLoads() {
        QTemporaryDir dir;
        WindowRig rig(variant::MainVariant());
        QFile file(dir.filePath("long.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int line = 1; line <= 32 * 7; ++line) {
            file.write(line == 9 || line == 30 ? QByteArray(70000, 'x') : QByteArray("5"));
            file.write("\r\n");
        }
        // Closing writes out what QFile still buffers, so the window reads the complete file.
        file.close();
        rig.open_dialog->answers = {dir.filePath("long.txt")};
        rig.window->Button9Click();
        // A cut line is not an error: the load goes on to the last cell, and the notice goes to
        // the status area without a box.
        QCOMPARE(rig.errors, QStringList());
        QCOMPARE(rig.CellText(1, 1).size(), 65536);
        QCOMPARE(rig.CellText(6, 31), QString("5"));
        // The grid draws what a column can hold, so painting such a cell costs no layout of
        // 64 KiB; the editor still gets the whole text.
        const QAbstractItemModel* model = rig.Find<QTableView>("strngrd1")->model();
        QCOMPARE(model->data(model->index(1, 1), Qt::DisplayRole).toString().size(), 256);
        QCOMPARE(model->data(model->index(1, 1), Qt::EditRole).toString().size(), 65536);
        const QString status = rig.window->StatusAreaText();
        QVERIFY2(status.contains(QString("Рядок 9 файлу \"%1\" мав 70000 байтів; у клітинку взято "
                                         "перші 65536. Так само обрізано ще рядків: 1.")
                                     .arg(dir.filePath("long.txt"))),
                 qPrintable(status));
    }

    void statusTextAfterEachReceiveEventIsTheEnginesInBothPrograms_data() {
        QTest::addColumn<bool>("compact");
        QTest::newRow("main") << false;
        QTest::newRow("compact") << true;
    }
    // The box takes the engine's lines late, at its repaint tick; whoever reads it after a
    // receive event still reads what the engine wrote in that event: the lines a plain
    // recording of the engine's writes holds, on the lines the box has (the compact memo has
    // two). Read through the box's document, and by a screen reader through the accessibility
    // interface, the window shown and the box never repainted in between.
    void statusTextAfterEachReceiveEventIsTheEnginesInBothPrograms() {
        QFETCH(bool, compact);
        const variant::VariantProfile& profile =
            compact ? variant::CompactVariant() : variant::MainVariant();
        auto scripted = std::make_unique<link::testing::ScriptedPort>();
        // Taken before the port is moved into the rig. The window owns the port from then on, so
        // this pointer is good for as long as the rig lives.
        link::testing::ScriptedPort* port = scripted.get();
        WindowRig rig(profile, std::move(scripted));
        rig.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
        rig.Click("Connect");
        rig.Click("START");
        QCOMPARE(rig.errors, QStringList());
        QWidget* box = rig.Find(compact ? "memo1" : "RichEdit1");

        const std::string a = LiveMessage(compact, 0), b = LiveMessage(compact, 13),
                          c = LiveMessage(compact, 101);
        // Each entry is one receive event. b first comes in three pieces, cut after 9 and 23
        // characters, and later with only its last character held back, so events that complete no
        // message are compared too.
        const std::vector<std::string> events = {
            a,
            b.substr(0, 9),
            b.substr(9, 14),
            b.substr(23),  // cut inside fields
            c + a,         // the rest is swallowed
            b.substr(0, b.size() - 1),
            b.substr(b.size() - 1),
            "G\r\n2x00\r\n",  // a bad field, the message open
            c,
        };
        // Both passes use the same window, so the second starts from the lines the first one left
        // in the box.
        for (const bool listening : {false, true}) {
            // Makes Qt behave as if a screen reader were attached.
            QAccessible::setActive(listening);
            link::testing::EngineRig reference(*profile.protocol, ',');
            // The reference reports only the lines it replaces, so the expected text starts from
            // what the box shows now and lines not written keep their earlier text.
            QStringList expected = Blocks(*ui::CurrentDocument(box));
            QStringList first;
            for (std::size_t e = 0; e < events.size(); ++e) {
                // Cleared before each event, so only the lines written during this event are
                // carried over below.
                reference.status.replaced.clear();
                reference.Arrive(events[e]);
                port->Arrive(events[e]);
                for (const int line : reference.status.replaced) {
                    // The engine may write to line numbers beyond the end of a shorter box; such
                    // lines have no place in it and are left out of the expected text.
                    if (line < expected.size())
                        expected[line] = ui::FromCp1251(reference.status.lines.at(line));
                }
                if (e == 0) first = expected;
                const QString at = QString("event %1, screen reader %2").arg(e).arg(listening);
                // In this pass the document is not read between the events, so the accessible text
                // cannot owe its being up to date to such a read.
                if (listening) {
                    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
                    QVERIFY(accessible != nullptr && accessible->textInterface() != nullptr);
                    const QAccessibleTextInterface* text = accessible->textInterface();
                    QCOMPARE(text->text(0, text->characterCount()).split('\n'), expected);
                    QCOMPARE(accessible->text(QAccessible::Value).split('\n'), expected);
                } else {
                    QVERIFY2(Blocks(*ui::CurrentDocument(box)) == expected, qPrintable(at));
                }
            }
            // The comparison above would pass if the reference and the window wrote the same wrong
            // words, so the first message is also checked against fixed text.
            if (!compact) {
                // What the first message looked like on the lines, word for word.
                QCOMPARE(first.mid(0, 4),
                         QStringList({"Середнє (Т1 Т2)=24,35  T1=24  T2=24,07",
                                      "Середнє (Т3 Т4)=24,28  T3=24,14  T4=24,21",
                                      "Вологість %=40  d(T1 T2)=0,07  d(T3 T4)=0,07",
                                      "Час роботи  10:9:8:7"}));
            }
        }
        // The flag belongs to the process and not to the window, so it is put back by hand.
        QAccessible::setActive(false);
        QCOMPARE(rig.errors, QStringList());
    }
};

// Supplies main() with a QApplication, which the widgets need before the test object's slots run.
QTEST_MAIN(Form1Test)
#include "form1_test.moc"
