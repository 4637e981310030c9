// The compact variant's window offscreen: its start state, the click on T1 that runs FormCreate
// (disconnected, connected, failed listing), and its 175-line schedule file.
#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTemporaryDir>

#include "ui/incubator/application.h"
#include "ui/incubator/status_box.h"
#include "window_rig.h"

using namespace ovistat;
using namespace ovistat::ui::testing;

namespace {

// A file that can't be opened reads as empty, so a missing schedule fails at the caller's line
// count. Opening without the Text flag keeps the "\r\n" bytes as they are on every platform.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Each test builds its own rigs, so a test can change cells, ports or dialog answers without
// affecting the next one.
class CompactTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this slot once before the others, so the application-wide setup is in place
    // before the first window is built.
    void initTestCase() { ui::SetUpApplication(*qobject_cast<QApplication*>(qApp)); }

    void startsWithTheMemoAndFocusOnT1() {
        WindowRig rig(variant::CompactVariant());
        rig.window->show();
        // Focus is reported only for the active window, so the focus check below must wait for
        // activation.
        QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
        QCOMPARE(QApplication::focusWidget(), rig.CheckBox(1));

        auto* memo = rig.Find<QPlainTextEdit>("memo1");
        QCOMPARE(ui::status_lines::HeldText(*memo->document()), QString("memo1\r\n"));
        // The line break after "memo1" opens a second, empty block.
        QCOMPARE(memo->document()->blockCount(), 2);
        QCOMPARE(rig.Label(), QString("OFF"));
        QCOMPARE(rig.EnabledPattern(), QString(kDisconnectedPattern));
        for (int box = 1; box <= 10; ++box)
            QCOMPARE(rig.CheckBox(box)->isChecked(), box == 7);
        QCOMPARE(rig.CheckBox(10)->text(), QString("CheckBox10"));
        QVERIFY(rig.window->findChild<QWidget*>("pgc1") == nullptr);

        QAbstractItemModel* model = rig.Find<QTableView>("strngrd1")->model();
        QCOMPARE(model->rowCount(), 25);
        // Column 0 holds the row's own number, so the last of the 25 rows reads "24" and row 25
        // has no text.
        QCOMPARE(model->index(24, 0).data().toString(), QString("24"));
        QCOMPARE(rig.CellText(0, 25), QString());
        QCOMPARE(rig.Find("cht1")->geometry(), QRect(776, 32, 417, 250));
        QCOMPARE(memo->geometry(), QRect(776, 312, 425, 73));
        QCOMPARE(rig.Find("strngrd1")->geometry(), QRect(1, 8, 648, 521));
    }

    void theSpaceBarOnT1RunsFormCreate() {
        auto port = std::make_unique<link::testing::ScriptedPort>();
        // The rig takes over the port in the move below; this raw pointer stays behind so the test
        // can change the port list later.
        link::testing::ScriptedPort* ports = port.get();
        ports->ports = {"COM1"};
        WindowRig rig(variant::CompactVariant(), std::move(port));
        // The changes up to the key press spoil what FormCreate should restore: the tick on box 7,
        // a heading and a row number. The "55" is table data and must survive. The new port list
        // shows whether the ports are listed again.
        rig.CheckBox(7)->setChecked(false);
        rig.window->Grid().SetCell(3, 0, "loaded");
        rig.window->Grid().SetCell(0, 5, "x");
        rig.window->Grid().SetCell(2, 5, "55");
        ports->ports = {"COM3", "COM4"};

        // Space toggles a focused check box just as a click does, so T1 ends up ticked as well as
        // running its handler.
        QTest::keyClick(rig.CheckBox(1), Qt::Key_Space);
        QVERIFY(rig.CheckBox(1)->isChecked());
        QVERIFY(rig.CheckBox(7)->isChecked());
        QCOMPARE(rig.CellText(3, 0), QString("Поворот "));
        QCOMPARE(rig.CellText(0, 5), QString("5"));
        QCOMPARE(rig.CellText(2, 5), QString("55"));
        auto* combo = rig.Find<QComboBox>("ComboBox1");
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->currentText(), QString("COM3"));
        QCOMPARE(rig.EnabledPattern(), QString(kDisconnectedPattern));

        // A mouse click unticks it and runs FormCreate the same way.
        rig.CheckBox(7)->setChecked(false);
        QTest::mouseClick(rig.CheckBox(1), Qt::LeftButton);
        QVERIFY(!rig.CheckBox(1)->isChecked());
        QVERIFY(rig.CheckBox(7)->isChecked());
        QCOMPARE(rig.errors, QStringList());
    }

    void clickingT1WhileConnectedKeepsDisconnectUsable() {
        PtyPeer peer;
        WindowRig rig(variant::CompactVariant());
        rig.ConnectTo(peer.Path());
        QCOMPARE(rig.EnabledPattern(), QString(kConnectedPattern));
        // The compact Connect sends nothing.
        QCOMPARE(peer.ReadFor(std::chrono::milliseconds(100)), std::string());

        QTest::mouseClick(rig.CheckBox(1), Qt::LeftButton);
        // The pattern must still be the connected one after FormCreate has run again, or
        // Disconnect could not be clicked below.
        QCOMPARE(rig.EnabledPattern(), QString(kConnectedPattern));
        QCOMPARE(rig.Label(), QString("ON"));
        QVERIFY(rig.window->Port().IsOpen());
        // FormCreate closed the message: the next byte starts one.
        peer.Write("x");
        // The whole log is compared, so an event recorded before this byte would fail the test
        // too.
        QTRY_COMPARE_WITH_TIMEOUT(rig.events.log, std::vector<std::string>{"start:x"}, 5000);

        rig.Click("Disconnect");
        QCOMPARE(rig.EnabledPattern(), QString(kDisconnectedPattern));
        QVERIFY(!rig.window->Port().IsOpen());
        QCOMPARE(rig.errors, QStringList());
    }

    void aFailedListingOnT1KeepsTheOldEntries() {
        auto port = std::make_unique<link::testing::ScriptedPort>();
        link::testing::ScriptedPort* ports = port.get();
        ports->ports = {"COM1", "COM2"};
        WindowRig rig(variant::CompactVariant(), std::move(port));
        // Choosing the second entry makes a reset visible: a refilled list would fall back to
        // "COM1".
        rig.Find<QComboBox>("ComboBox1")->setCurrentIndex(1);
        // Set only after the rig is built, so the first listing succeeds and there are old entries
        // to keep.
        ports->fail_listing = true;
        QTest::mouseClick(rig.CheckBox(1), Qt::LeftButton);
        QCOMPARE(rig.errors, QStringList({"Ошибка обращения к системному реестру."}));
        QCOMPARE(rig.Find<QComboBox>("ComboBox1")->count(), 2);
        QCOMPARE(rig.Find<QComboBox>("ComboBox1")->currentText(), QString("COM2"));
    }

    void savesItsVisibleRowsOnlyAndTheMainProgramStopsShort() {
        QTemporaryDir dir;
        WindowRig compact(variant::CompactVariant());
        compact.window->Grid().SetCell(1, 24, "37,5");
        // Rows past the grid are kept for the engine but never shown or saved.
        compact.window->Grid().SetCell(1, 27, "hidden");
        QCOMPARE(compact.Find<QTableView>("strngrd1")->model()->rowCount(), 25);
        // The answer has no extension; the file is read back below as "compact.txt".
        compact.save_dialog->answers = {dir.filePath("compact")};
        compact.window->Button8Click();
        const QByteArray saved = ReadAll(dir.filePath("compact.txt"));
        // One line per cell, row by row: 25 rows of 7 columns give 175 lines.
        QCOMPARE(saved.count("\r\n"), 175);
        QVERIFY(!saved.contains("hidden"));
        // Row 24 in full: its number, "37,5" and five empty cells for columns 2 to 6.
        QVERIFY(saved.endsWith("24\r\n37,5\r\n\r\n\r\n\r\n\r\n\r\n"));

        WindowRig main_window(variant::MainVariant());
        main_window.window->Grid().SetCell(1, 25, "kept");
        main_window.open_dialog->answers = {dir.filePath("compact.txt")};
        main_window.window->Button9Click();
        QCOMPARE(main_window.errors.size(), 1);
        QVERIFY(
            main_window.errors[0].startsWith("List index out of bounds (175)\nЦе файл таблиці "
                                             "компактної програми"));
        QCOMPARE(main_window.CellText(1, 24), QString("37,5"));
        QCOMPARE(main_window.CellText(1, 25), QString("kept"));
        QCOMPARE(main_window.CellText(0, 25), QString("25"));
    }

    void loadsTheFirst175LinesOfAMainFile() {
        QTemporaryDir dir;
        WindowRig main_window(variant::MainVariant());
        main_window.window->Grid().SetCell(6, 24, "33");
        main_window.window->Grid().SetCell(6, 25, "not loaded");
        main_window.save_dialog->answers = {dir.filePath("main")};
        main_window.window->Button8Click();

        WindowRig compact(variant::CompactVariant());
        compact.open_dialog->answers = {dir.filePath("main.txt")};
        compact.window->Button9Click();
        // Lines left over in a longer file are no error, unlike a file that is too short.
        QCOMPARE(compact.errors, QStringList());
        QCOMPARE(compact.CellText(6, 24), QString("33"));
        QCOMPARE(compact.CellText(6, 25), QString());
    }
};

// The class is declared in this .cpp file, so its moc output has to be included below for the
// Q_OBJECT code to link.
QTEST_MAIN(CompactTest)
#include "compact_test.moc"
