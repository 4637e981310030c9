// The window's parts on their own: the full-stop rule, the dialogs' filters and memory, the
// status box's lines, the gauge, the code page boundary, the cutting of design places and the
// text cursor's rest.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScrollBar>
#include <QSettings>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include "ui/incubator/application.h"
#include "ui/incubator/design_layout.h"
#include "ui/incubator/gauge_bar.h"
#include "ui/incubator/session_journal.h"
#include "ui/incubator/status_box.h"
#include "ui/incubator/write_guard.h"
#include "ui/kit/cp1251_text.h"
#include "ui/kit/cursor_blink_rest.h"
#include "ui/kit/decimal_separator.h"
#include "ui/kit/error_display.h"
#include "ui/kit/file_dialogs.h"
#include "ui/kit/ui_texts.h"

using namespace ovistat;

namespace {

QStringList Lines(const QTextDocument& document) {
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines << block.text();
    return lines;
}

// As the operator types it: selectFile() leaves the name box alone while it has the focus, and
// when the box gets it depends on the window system's timing.
void TypeFileName(QFileDialog& dialog, const QString& path) {
    auto* name_box = dialog.findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(name_box != nullptr);
    name_box->setText(path);
}

// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Counts the timer events that reach a widget or its parts (a line edit's cursor blinks on a
// timer of its text control).
class TimerCounter : public QObject {
public:
    explicit TimerCounter(QWidget* widget) : widget_(widget) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    int timers = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Timer) return false;
        for (QObject* o = watched; o != nullptr; o = o->parent()) {
            if (o == widget_) {
                ++timers;
                break;
            }
        }
        return false;
    }

private:
    QWidget* widget_;
};

}  // namespace

class UiPartsTest : public QObject {
    Q_OBJECT
    QTemporaryDir settings_;  // the user's settings, so no test touches the real ones

private slots:
    void initTestCase() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
    }

    void dayCountsAndListsReadAsUkrainian() {
        QCOMPARE(ui::DaysText(1), QString("1 день"));
        QCOMPARE(ui::DaysText(3), QString("3 дні"));
        QCOMPARE(ui::DaysText(11), QString("11 днів"));
        QCOMPARE(ui::DaysText(21), QString("21 день"));
        QCOMPARE(ui::DaysText(24), QString("24 дні"));
        QCOMPARE(ui::DaysText(30), QString("30 днів"));
        QCOMPARE(ui::DayList({3, 17}), QString("3, 17"));
        QCOMPARE(ui::DayList({1, 2, 4, 5, 6, 9}), QString("1, 2, 4–6, 9"));
        QCOMPARE(ui::DayList({}), QString());
    }

    void portArgumentFillsTheSelectorOrIsRefused() {
        const auto port = [](QStringList args) {
            return ui::PortArgument(QStringList{"ovistat"} + args);
        };
        QCOMPARE(port({}), std::optional<QString>(QString()));
        QCOMPARE(port({"--port", "/tmp/ttySIM"}), std::optional<QString>("/tmp/ttySIM"));
        QCOMPARE(port({"--port=/dev/ttyUSB0"}), std::optional<QString>("/dev/ttyUSB0"));
        QCOMPARE(port({"--port"}), std::optional<QString>());
        QCOMPARE(port({"/dev/ttyUSB0"}), std::optional<QString>());
    }

    // The save asks about the file it will write ("plan" writes "plan.txt", which is there), and
    // the next dialog, of either kind and in a later run too, opens in the folder last used.
    void saveAsksAboutTheWrittenFileAndDialogsOpenInTheLastFolder() {
        QTemporaryDir dir;
        QFile existing(dir.filePath("plan.txt"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        ui::FileDialogChooser save(nullptr, ui::FileDialogChooser::Kind::kSave, "SaveDialog1",
                                   ui::texts::kSaveFilter, "Таблиця",
                                   [](const QString& chosen) { return chosen + ".txt"; });
        ui::FileDialogChooser open(nullptr, ui::FileDialogChooser::Kind::kOpen, "OpenDialog1",
                                   ui::texts::kOpenFilter, QString());
        QStringList prompts;
        QString opened_in;
        QStringList open_filters;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* question = qobject_cast<QMessageBox*>(modal)) {
                prompts << question->text();
                question->button(QMessageBox::Yes)->click();
                return;
            }
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (dialog == nullptr) return;
            if (dialog->acceptMode() == QFileDialog::AcceptSave) {
                TypeFileName(*dialog, dir.filePath("plan"));
                static_cast<QDialog*>(dialog)->accept();
                return;
            }
            opened_in = dialog->directory().absolutePath();
            if (auto* types = dialog->findChild<QComboBox*>("fileTypeCombo")) {
                for (int i = 0; i < types->count(); ++i)
                    open_filters << types->itemText(i);
            }
            dialog->reject();
        });
        poll.start(20);
        QCOMPARE(save.Choose(), std::optional<QString>(dir.filePath("plan")));
        QCOMPARE(prompts, QStringList({QString("Файл \"%1\" уже существует.\nЗаменить его?")
                                           .arg(dir.filePath("plan.txt"))}));
        QCOMPARE(open.Choose(), std::optional<QString>());
        QCOMPARE(opened_in, QDir(dir.path()).absolutePath());
        QCOMPARE(ui::LastFolder(), QDir(dir.path()).absolutePath());
        // Not "текстовые (*.txt, *.xls) (*.txt *.xls)".
        QCOMPARE(open_filters, QStringList({"текстовые (*.txt, *.xls)", "все  файлы"}));
    }

    void fullStopAfterACharacterBeyondThePoint_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Порт занят другой программой"
                                << "Порт занят другой программой.";
        QTest::newRow("latin letter") << "Cannot open"
                                      << "Cannot open.";
        QTest::newRow("parenthesis") << "List index out of bounds (175)"
                                     << "List index out of bounds (175)";
        QTest::newRow("point") << "done."
                               << "done.";
        QTest::newRow("minus sorts before the point") << "a-"
                                                      << "a-";
        QTest::newRow("slash sorts after it") << "a/"
                                              << "a/.";
        QTest::newRow("digit") << "code 7"
                               << "code 7.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void fullStopAfterACharacterBeyondThePoint() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ui::WithFullStop(message), shown);
    }

    void filtersKeepTheirDescriptions() {
        QCOMPARE(ui::QtNameFilters(ui::texts::kSaveFilter),
                 QString("текстовые (*.txt);;все  файлы (*.*)"));
        QCOMPARE(ui::QtNameFilters(ui::texts::kOpenFilter),
                 QString("текстовые (*.txt, *.xls) (*.txt *.xls);;все  файлы (*.*)"));
        QCOMPARE(ui::QtNameFilters("only a description"), QString());
    }

    // The real dialog, driven while it is open: its settings, the question before it creates a
    // file (a "No" goes back to the dialog), and the name it offers next time.
    void saveDialogAsksBeforeCreatingAndOffersTheLastAcceptedName() {
        QTemporaryDir dir;
        ui::FileDialogChooser chooser(nullptr, ui::FileDialogChooser::Kind::kSave, "SaveDialog1",
                                      ui::texts::kSaveFilter, "Таблиця");
        QStringList offered;
        QStringList prompts;
        QList<QMessageBox::StandardButton> create_answers = {QMessageBox::No, QMessageBox::Yes};
        QString suffix = "unset";
        QStringList filters;
        QStringList patterns;
        bool qt_dialog = false;
        bool confirms_overwrite = false;
        QString answer_with = dir.filePath("plan");
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* question = qobject_cast<QMessageBox*>(modal)) {
                prompts << question->text();
                question->button(create_answers.takeFirst())->click();
                return;
            }
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (dialog == nullptr) return;
            offered << dialog->selectedFiles().value(0);
            suffix = dialog->defaultSuffix();
            filters.clear();
            if (auto* types = dialog->findChild<QComboBox*>("fileTypeCombo")) {
                for (int i = 0; i < types->count(); ++i)
                    filters << types->itemText(i);
            }
            patterns = dialog->nameFilters();
            qt_dialog = dialog->testOption(QFileDialog::DontUseNativeDialog);
            confirms_overwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            if (answer_with.isEmpty()) {
                dialog->reject();
            } else {
                TypeFileName(*dialog, answer_with);
                static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept() checks the name
            }
        });
        poll.start(20);

        QCOMPARE(chooser.Choose(), std::optional<QString>(dir.filePath("plan")));
        answer_with.clear();
        QCOMPARE(chooser.Choose(), std::optional<QString>());
        QCOMPARE(offered.size(), 3);
        QVERIFY(offered[0].endsWith("/Таблиця"));
        QCOMPARE(offered[1], dir.filePath("plan"));  // back in the dialog after "No"
        QCOMPARE(offered[2], dir.filePath("plan"));  // the last accepted name
        QCOMPARE(prompts.size(), 2);
        QCOMPARE(prompts[0],
                 QString("Файл \"%1\" не существует.\nСоздать его?").arg(dir.filePath("plan")));
        QCOMPARE(suffix, QString());
        // The descriptions as designed, with no patterns put behind them.
        QCOMPARE(filters, QStringList({"текстовые (*.txt)", "все  файлы"}));
        // Every file, also one without a dot in its name.
        QCOMPARE(patterns.size(), 2);
        QVERIFY(patterns[1].endsWith("(*)"));
        QVERIFY(qt_dialog);
        QVERIFY(confirms_overwrite);
    }

    // A file that is there already is not asked about: replacing it is the dialog's own question.
    void saveDialogDoesNotAskAboutAnExistingFile() {
        QTemporaryDir dir;
        QFile existing(dir.filePath("plan.txt"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        ui::FileDialogChooser chooser(nullptr, ui::FileDialogChooser::Kind::kSave, "SaveDialog1",
                                      ui::texts::kSaveFilter, existing.fileName());
        bool asked = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* question = qobject_cast<QMessageBox*>(modal)) {
                // Qt's overwrite question: yes; a create question would be a fault.
                asked = asked || question->text().contains("не существует");
                question->button(QMessageBox::Yes)->click();
                return;
            }
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                TypeFileName(*dialog, existing.fileName());
                // Queued: Qt asks about replacing inside accept(), and a timer is not re-entered
                // while its own handler still runs.
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            }
        });
        poll.start(20);
        QCOMPARE(chooser.Choose(), std::optional<QString>(existing.fileName()));
        QVERIFY(!asked);
    }

    // The box shows fewer lines than it holds; rewriting the lines for every chunk must not
    // scroll line 0 out of sight.
    void rewritingStatusLinesKeepsTheScrollPosition() {
        QWidget page;
        page.resize(600, 500);
        ui::StatusRichEdit box(&page, "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
        box.setGeometry(130, 308, 375, 105);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(box.verticalScrollBar()->maximum() > 0);
        for (int round = 0; round < 20; ++round) {
            for (int line = 0; line < 4; ++line)
                box.ReplaceLine(
                    line, ovistat::ui::ToCp1251(QString("line %1 round %2").arg(line).arg(round)));
            QCoreApplication::processEvents();
        }
        QCOMPARE(box.verticalScrollBar()->value(), 0);
    }

    // The engine changes a line with every chunk. The box lays its document out and repaints a
    // few times a second, not once a change; nothing repaints while nothing changes, and the
    // operator's typing still shows at once.
    void statusLineChangesReachTheBoxAFewTimesASecond() {
        QWidget page;  // the focus is elsewhere, as in the window: no cursor blinks in the box
        auto* focus = new QLineEdit(&page);
        ui::StatusRichEdit box(&page, "\r\n\r\n");
        box.setGeometry(0, 30, 300, 100);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        focus->setFocus();
        QCoreApplication::processEvents();
        PaintCounter counter(box.viewport());
        int writes = 0;
        connect(box.document(), &QTextDocument::contentsChange, &box, [&] { ++writes; });

        QElapsedTimer clock;
        clock.start();
        constexpr int kChanges = 30;
        for (int i = 0; i < kChanges; ++i) {
            box.ReplaceLine(0, std::to_string(i));
            box.ReplaceLine(1, "x" + std::to_string(i));
            box.ApplyPending();
            QCoreApplication::processEvents();
            QTest::qWait(5);
        }
        const auto ticks = static_cast<int>(clock.elapsed() / ui::kStatusRepaintIntervalMs);
        QVERIFY2(writes <= 2 * (ticks + 1), qPrintable(QString::number(writes)));
        QVERIFY2(counter.paints <= ticks + 1, qPrintable(QString::number(counter.paints)));
        QTRY_VERIFY(counter.paints >= 1);  // the last text is shown
        QCOMPARE(Lines(*box.document()), QStringList({"29", "x29", ""}));

        QTest::qWait(3 * ui::kStatusRepaintIntervalMs);
        const int settled = counter.paints;
        box.ReplaceLine(0, std::to_string(kChanges - 1));  // the same text again
        box.ApplyPending();
        QTest::qWait(2 * ui::kStatusRepaintIntervalMs);
        QCOMPARE(counter.paints, settled);

        QTest::keyClick(&box, Qt::Key_X);
        QCoreApplication::processEvents();
        QVERIFY(counter.paints > settled);
    }

    // Whoever reads the box after a receive event reads what the engine wrote in it, exactly as
    // if every line had gone into the document at once: the window's text, a key the operator
    // presses, and a screen reader through the accessibility interface.
    void statusTextAfterEachEventIsWhatTheEngineWrote() {
        using ui::status_lines::HeldText;
        QWidget page;
        auto* focus = new QLineEdit(&page);
        ui::StatusRichEdit box(&page, "\r\n\r\n\r\n\r\n");
        box.setGeometry(0, 30, 300, 100);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        focus->setFocus();
        // The document as it was: every change written at once.
        QTextDocument reference;
        ui::status_lines::Reset(reference, "\r\n\r\n\r\n\r\n");
        struct Event {
            std::vector<std::pair<int, std::string>> lines;
            std::string appended;
        };
        const std::vector<Event> events = {
            {{{0, "T1=37,50"}, {0, "T1=37,51"}, {1, "H=55"}}, ""},
            {{{3, ovistat::ui::ToCp1251("Час роботи  0:00:00:1")}, {7, "no such line"}}, ""},
            {{{1, "H=56"}}, "appended\r"},
            {{{1, "H=56"}, {0, ""}}, ""},
            {{{2, "after the append"}, {5, "line 5"}}, "more\n"},
        };
        const auto apply = [&](const Event& event) {
            for (const auto& [line, text] : event.lines) {
                box.ReplaceLine(line, text);
                ui::status_lines::ReplaceLine(reference, line, ovistat::ui::FromCp1251(text));
            }
            if (!event.appended.empty()) {
                box.AppendText(event.appended);
                ui::status_lines::Append(reference, ovistat::ui::FromCp1251(event.appended));
            }
            box.ApplyPending();  // the receive event ends
        };

        for (const Event& event : events) {
            apply(event);
            QCOMPARE(box.HeldText(), HeldText(reference));
        }

        // A screen reader listening: the accessible text is the event's at its end.
        QAccessible::setActive(true);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&box);
        QVERIFY(accessible != nullptr && accessible->textInterface() != nullptr);
        for (const Event& event : events) {
            apply(event);
            QAccessibleTextInterface* text = accessible->textInterface();
            QCOMPARE(text->text(0, text->characterCount()), reference.toPlainText());
            QCOMPARE(accessible->text(QAccessible::Value), reference.toPlainText());
        }
        QAccessible::setActive(false);

        // The operator's key goes to the text as the engine left it.
        apply({{{0, "typed after "}}, ""});
        box.setFocus();
        QTest::keyClick(&box, Qt::Key_End);
        QTest::keyClick(&box, Qt::Key_X);
        QCOMPARE(box.document()->firstBlock().text(), QString("typed after x"));
    }

    void statusLinesAreReplacedOnlyWhereTheyExist() {
        ui::StatusRichEdit box(nullptr, "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
        QCOMPARE(box.document()->blockCount(), 9);
        box.ReplaceLine(3, ovistat::ui::ToCp1251("Час роботи  3:12:30:7"));
        box.ReplaceLine(9, "beyond");
        box.ReplaceLine(-1, "before");
        box.ApplyPending();
        QStringList expected(9, QString());
        expected[3] = "Час роботи  3:12:30:7";
        QCOMPARE(Lines(*ui::CurrentDocument(&box)), expected);
        QCOMPARE(box.document()->isUndoAvailable(), false);
    }

    // A lone CR, a lone LF and CR LF each end one line; the text held keeps which one it was.
    void theMemoSplitsLinesAtEveryBreakAndKeepsThem() {
        ui::StatusMemo memo(nullptr, "memo1\r\n");
        QCOMPARE(Lines(*memo.document()), QStringList({"memo1", ""}));
        memo.ReplaceLine(2, "no third line yet");
        QCOMPARE(memo.document()->blockCount(), 2);

        memo.AppendText("1\r1\r37\r50\n55\r\n");
        QCOMPARE(Lines(*memo.document()), QStringList({"memo1", "1", "1", "37", "50", "55", ""}));
        QCOMPARE(memo.HeldText(), QString("memo1\r\n1\r1\r37\r50\n55\r\n"));

        memo.ReplaceLine(0, "T1=12,34");
        memo.ReplaceLine(3, "T2=12,5");
        QCOMPARE(memo.HeldText(), QString("T1=12,34\r\n1\r1\rT2=12,5\r50\n55\r\n"));
    }

    // Listings repeated for days: the box keeps its head lines and the newest lines, each with
    // the break it came with.
    void appendsAreBoundedAndKeepTheHeadAndTheNewestLines() {
        using ui::status_lines::kKeptHeadLines;
        using ui::status_lines::kMaxLines;
        ui::StatusMemo memo(nullptr, "memo1\r\n");
        memo.ReplaceLine(1, "head 1");
        memo.AppendText("\r\nhead 2\nhead 3\r");
        const QString head = memo.HeldText();
        const int total = kMaxLines * 3 / 2;
        QStringList breaks = {"\r", "\n", "\r\n"};
        QString batch;
        for (int n = 0; n < total; ++n) {
            batch += QString::number(n) + breaks[n % 3];
            if (n % 256 == 255 || n + 1 == total) {
                memo.AppendText(ui::ToCp1251(batch));
                batch.clear();
                QVERIFY(memo.document()->blockCount() <= kMaxLines);
            }
        }
        QVERIFY(memo.document()->blockCount() > kMaxLines / 2);
        const QString held = memo.HeldText();
        QVERIFY(held.startsWith(head));
        const QStringList lines = Lines(*memo.document());
        const int first_kept = lines[kKeptHeadLines].toInt();
        QString tail;
        for (int n = first_kept; n < total; ++n)
            tail += QString::number(n) + breaks[n % 3];
        QCOMPARE(held.mid(head.size()), tail);
    }

    void gaugeClampsAtItsMaximum() {
        ui::GaugeBar gauge(nullptr);
        QCOMPARE(gauge.maximum(), 1000);
        gauge.AddProgress(992);
        QCOMPARE(gauge.Progress(), 992);
        gauge.AddProgress(16);
        QCOMPARE(gauge.Progress(), 1000);
        QCOMPARE(gauge.text(), QString("100%"));
        gauge.SetProgress(0);
        QCOMPARE(gauge.text(), QString("0%"));
    }

    // One rule for every window: the locale's separator when it is one ASCII character, else
    // the point (the three pickers before it fell back to the point, the point, and a comma).
    void decimalSeparatorOfALocale_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<char>("separator");
        QTest::newRow("Ukrainian") << QLocale(QLocale::Ukrainian, QLocale::Ukraine) << ',';
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << ',';
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << '.';
        QTest::newRow("C") << QLocale::c() << '.';
        // The momayyez, U+066B: no ASCII character.
        QTest::newRow("Arabic") << QLocale(QLocale::Arabic, QLocale::Egypt) << '.';
    }
    void decimalSeparatorOfALocale() {
        QFETCH(QLocale, locale);
        QFETCH(char, separator);
        QCOMPARE(ui::DecimalSeparatorOf(locale), separator);
    }

    void codePageBoundary() {
        const QString cyrillic = "Тривалість провітрювання хв ЄІЇҐ №";
        QCOMPARE(ui::FromCp1251(ui::ToCp1251(cyrillic)), cyrillic);
        QCOMPARE(ui::ToCp1251("День"), std::string("\xC4\xE5\xED\xFC"));
        QCOMPARE(ui::ToCp1251("a😀b中"), std::string("a?b?"));
        // A real SUB is a character of the code page, not a missing one.
        QCOMPARE(ui::ToCp1251(QString("x\x1a😀")), std::string("x\x1a?"));
        // The byte without a character reads as the core reads it, and nothing writes it; a lone
        // surrogate is one missing character.
        QCOMPARE(ui::FromCp1251("a\x98"
                                "b"),
                 QString("a?b"));
        QCOMPARE(ui::ToCp1251(QString(QChar(0x98))), std::string("?"));
        QCOMPARE(ui::ToCp1251(QString(QChar(0xD800)) + "x"), std::string("?x"));
    }

    void designPlacesAreCutToTheirContainer_data() {
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QSize>("container");
        QTest::addColumn<QRect>("cut");
        QTest::newRow("inside") << QRect(725, 0, 75, 25) << QSize(817, 500)
                                << QRect(725, 0, 75, 25);
        QTest::newRow("negative offset keeps the far corner")
            << QRect(-14, -8, 687, 305) << QSize(817, 500) << QRect(0, 0, 673, 297);
        QTest::newRow("too tall: ends short of the edge")
            << QRect(8, 36, 689, 605) << QSize(817, 500) << QRect(8, 36, 689, 460);
        QTest::newRow("too wide") << QRect(700, 0, 200, 20) << QSize(817, 500)
                                  << QRect(700, 0, 113, 20);
    }
    void designPlacesAreCutToTheirContainer() {
        QFETCH(QRect, place);
        QFETCH(QSize, container);
        QFETCH(QRect, cut);
        const variant::Place entry{"x",
                                   variant::ControlKind::kPanel,
                                   "Form1",
                                   place.x(),
                                   place.y(),
                                   place.width(),
                                   place.height(),
                                   variant::kTopLeft};
        QCOMPARE(ui::DesignLayout::DesignRect(entry, QSize(), container), cut);
    }

    // Qt's own buttons and dialogs speak Ukrainian, also where the system's locale is C (the
    // translations come with the set-up script).
    void qtsOwnTextsAreUkrainianInAnyLocale() {
        const QLocale before;
        QLocale::setDefault(QLocale::c());
        ui::SetUpApplication(*qobject_cast<QApplication*>(qApp));
        QLocale::setDefault(before);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes").remove('&'), QString("Так"));
        QMessageBox box(QMessageBox::Question, "Ovistat", "?", QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.button(QMessageBox::No)->text().remove('&'), QString("Ні"));
    }

    // The status bar's journal: every line kept with its time, the newest elided to the bar's
    // room with the whole line as its tooltip, and marked once it is a few minutes old.
    void statusBarKeepsTheJournalAndMarksOldLines() {
        QDateTime now(QDate(2026, 12, 25), QTime(14, 0, 0));
        QWidget window;
        auto* bar = new ui::JournalStatusBar(&window, [&now] { return now; });
        bar->setGeometry(0, 0, 300, 22);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString line =
            "14:00:00  Записано й перевірено: 30 днів; також надіслано, але при "
            "читанні контролер їх не повертає: 31";
        bar->showMessage(line);
        bar->layout()->activate();
        bar->Record("Помилка в коробці.");
        QCOMPARE(bar->Entries().size(), std::size_t{2});
        QCOMPARE(bar->Entries()[0].text, line);
        QCOMPARE(bar->Entries()[1].at, now);
        QVERIFY2(bar->ShownText().endsWith(QChar(0x2026)), qPrintable(bar->ShownText()));
        QVERIFY(bar->toolTip().contains("не повертає: 31"));
        QVERIFY(!bar->NewestIsOld());

        now = now.addSecs(4 * 60);
        QVERIFY(bar->NewestIsOld());
        QVERIFY2(bar->ShownText().startsWith("(4 хв тому)"), qPrintable(bar->ShownText()));
        bar->OpenJournal();
        QCOMPARE(bar->JournalList()->count(), 2);
        QCOMPARE(bar->JournalList()->item(0)->text(), line);
        QCOMPARE(bar->JournalList()->item(1)->text(), QString("14:00:00  Помилка в коробці."));
        QVERIFY(bar->JournalList()->item(0)->toolTip().contains("хв тому"));
        bar->Journal()->hide();

        for (std::size_t i = 0; i < ui::JournalStatusBar::kMaxEntries; ++i)
            bar->Record(QString::number(i));
        QCOMPARE(bar->Entries().size(), ui::JournalStatusBar::kMaxEntries);
        QCOMPARE(bar->Entries().back().text,
                 QString::number(ui::JournalStatusBar::kMaxEntries - 1));
    }

    // Left alone, the focused edit's cursor stops blinking, and with it the edit's timer; a key,
    // a click or a change of focus sets it blinking again, and the rest starts over.
    void theTextCursorRestsWithoutInputAndBlinksAgainAtAKeyOrClick() {
        QStyleHints* hints = QGuiApplication::styleHints();
        QWidget page;
        auto* edit = new QLineEdit(&page);
        auto* other = new QLineEdit(&page);
        other->move(0, 40);
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A);  // the application's own rest wakes too
        const int platform_blink = hints->cursorFlashTime();
        QVERIFY(platform_blink > 0);
        const int blink = 200;  // a quick blink: a toggle every 100 ms
        hints->setCursorFlashTime(blink);
        TimerCounter timers(edit);
        TimerCounter other_timers(other);
        const auto blinks_within = [&](TimerCounter& counter, int ms) {
            const int before = counter.timers;
            QTest::qWait(ms);
            return counter.timers - before;
        };

        constexpr std::chrono::milliseconds kRest{500};
        ui::CursorBlinkRest rest(nullptr, kRest);
        QVERIFY(blinks_within(timers, blink) > 0);  // blinking until the rest
        QTRY_VERIFY(rest.Resting());
        QCOMPARE(hints->cursorFlashTime(), 0);
        QCOMPARE(blinks_within(timers, 2 * blink), 0);
        QVERIFY(edit->hasFocus());

        QTest::keyClick(edit, Qt::Key_B);
        QVERIFY(!rest.Resting());
        QCOMPARE(hints->cursorFlashTime(), blink);
        QVERIFY(blinks_within(timers, blink) > 0);
        QCOMPARE(edit->text(), QString("ab"));

        QTRY_VERIFY(rest.Resting());
        QTest::mouseClick(other, Qt::LeftButton);
        QVERIFY(!rest.Resting());
        QVERIFY(other->hasFocus());
        QVERIFY(blinks_within(other_timers, blink) > 0);

        QTRY_VERIFY(rest.Resting());
        edit->setFocus();
        QVERIFY(!rest.Resting());
        QCOMPARE(hints->cursorFlashTime(), blink);
        hints->setCursorFlashTime(platform_blink);
    }
};

QTEST_MAIN(UiPartsTest)
#include "ui_parts_test.moc"
