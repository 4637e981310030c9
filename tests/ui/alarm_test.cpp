// The alarms in both windows offscreen, driven through the real engine on a scripted port: the
// banner with what, by how much and since when; the sound until acknowledged; self-clearing;
// no data and the device lost; the day's set points; the settings dialog from its control and
// from the chart's menu, kept in the settings file per incubator; every active alarm in the
// banner's list, the deadband, the mute. The same rig drives the live chart of both windows:
// its value axes scaled to what is in view, each run its own line.
#include <qcustomplot.h>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>

#include "history/history_reader.h"
#include "tests/support/scripted_port.h"
#include "tests/support/temp_folder.h"
#include "ui/alarms/alarm_settings.h"
#include "ui/alarms/alarm_settings_dialog.h"
#include "ui/chart_view/chart_widget.h"
#include "ui/history_view/history_recorder.h"
#include "ui/incubator/application.h"
#include "ui/incubator/form1.h"
#include "ui/kit/alarm_banner.h"
#include "ui/kit/alarm_sound.h"
#include "ui/kit/climate_axes.h"
#include "variant/variant_profile.h"
#include "window_rig.h"

using namespace ovistat;
using namespace ovistat::ui::testing;

namespace {

// Records what the window asks of the sound.
class FakeSound : public ui::AlarmSound {
public:
    void Start() override {
        if (!playing) ++starts;
        playing = true;
    }
    void Stop() override { playing = false; }
    bool Playing() const override { return playing; }
    bool playing = false;
    int starts = 0;
};

const QDateTime kBase(QDate(2026, 12, 22), QTime(12, 0, 0));

// One window on a scripted port with its clocks, sound and settings file in the test's hands.
struct AlarmRig {
    AlarmRig(bool compact, const QString& settings_path) : compact(compact) {
        const variant::VariantProfile& profile =
            compact ? variant::CompactVariant() : variant::MainVariant();
        auto scripted = std::make_unique<link::testing::ScriptedPort>();
        port = scripted.get();
        auto fake = std::make_unique<FakeSound>();
        sound = fake.get();
        ui::Form1Seams seams;
        seams.port = std::move(scripted);
        seams.errors = std::make_unique<RecordedErrors>(errors);
        seams.decimal_separator = ',';
        seams.alarms.sound = std::move(fake);
        seams.alarms.steady_ms = [this] { return clock_ms; };
        seams.alarms.now = [this] { return kBase.addMSecs(clock_ms); };
        seams.alarms.settings = [settings_path] {
            return std::make_unique<QSettings>(settings_path, QSettings::IniFormat);
        };
        window = std::make_unique<ui::Form1>(profile, std::move(seams));
        window->show();
    }

    void Click(const char* name) const {
        auto* button = window->findChild<QPushButton*>(QString::fromLatin1(name));
        if (button == nullptr) qFatal("no button %s", name);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void ConnectAndStart() const {
        Click("Button1");
        Click("Button5");
    }
    // A live message in the program's own order of readings, from the values in hundredths (T1,
    // T2, T3, T4, average T1 T2, average T3 T4) and humidity.
    void Live(int t1, int t2, int t3, int t4, int avg12, int avg34, int humidity) const {
        std::vector<int> fields;
        if (!compact) {
            fields = {t1, t2, t3, t4, avg34, avg12, humidity, 7, 30, 12, 3, 0};
        } else {
            fields = {t1, t2, avg34, t3, t4, avg12, humidity};
        }
        std::string message = "G\r\n";
        for (int field : fields)
            message += std::to_string(field) + "\r\n";
        port->Arrive(message);
    }
    void LiveT1(int t1) const { Live(t1, 3750, 3750, 3750, 3750, 3750, 55); }
    void At(std::int64_t ms) {
        clock_ms = ms;
        window->Alarms().Tick();
    }
    ui::AlarmBanner& Banner() const { return window->Alarms().Banner(); }
    QString BannerText() const { return Banner().isVisible() ? Banner().Text() : QString(); }

    bool compact;
    std::int64_t clock_ms = 0;
    QStringList errors;
    link::testing::ScriptedPort* port = nullptr;
    FakeSound* sound = nullptr;
    std::unique_ptr<ui::Form1> window;
};

void WriteSettings(const QString& path, const QList<QPair<QString, QVariant>>& values) {
    QSettings settings(path, QSettings::IniFormat);
    for (const auto& [key, value] : values)
        settings.setValue(key, value);
}

void AddVariants() {
    QTest::addColumn<bool>("compact");
    QTest::newRow("main") << false;
    QTest::newRow("compact") << true;
}

}  // namespace

class AlarmTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(folder_.isValid()); }

    void raisedAlarmShowsAndSoundsUntilAcknowledgedThenClears_data() { AddVariants(); }
    void raisedAlarmShowsAndSoundsUntilAcknowledgedThenClears() {
        QFETCH(bool, compact);
        const QString path = folder_.filePath(compact ? "c1.ini" : "m1.ini");
        WriteSettings(path, {{"alarms/t1/high", 3800}, {"alarms/hold_s", 60}});
        AlarmRig rig(compact, path);
        rig.ConnectAndStart();

        rig.LiveT1(3850);  // out of range, not yet for long enough
        rig.At(59'000);
        rig.LiveT1(3850);
        QCOMPARE(rig.BannerText(), QString());
        QVERIFY(!rig.sound->playing);

        rig.At(60'000);
        rig.LiveT1(3870);
        QCOMPARE(rig.BannerText(), QString("T1 38,7: вище межі 38 на 0,7  з 12:00:00"));
        QVERIFY(rig.sound->playing);
        QVERIFY(rig.Banner().AcknowledgeButton()->isEnabled());
        QCOMPARE(rig.Banner().property("state").toString(), QString("raised"));

        QTest::mouseClick(rig.Banner().AcknowledgeButton(), Qt::LeftButton);
        QVERIFY(!rig.sound->playing);
        QVERIFY(!rig.Banner().AcknowledgeButton()->isEnabled());
        QCOMPARE(rig.Banner().property("state").toString(), QString("acknowledged"));
        QVERIFY(rig.BannerText().startsWith("T1 38,7"));  // still shown until it clears

        // A second alarm sounds again; the first stays acknowledged.
        rig.Live(3870, 3750, 3750, 3750, 3750, 3750, 55);
        rig.At(61'000);
        rig.window->Alarms().Watch().DeviceLost(61'000);
        QVERIFY(rig.sound->playing);
        QCOMPARE(rig.sound->starts, 2);
        QTest::mouseClick(rig.Banner().AcknowledgeButton(), Qt::LeftButton);
        rig.window->Alarms().Watch().Connected(61'500);

        rig.At(70'000);
        rig.LiveT1(3750);
        rig.At(130'000);
        rig.LiveT1(3750);
        QVERIFY(rig.window->Alarms().Watch().Active().empty());
        QCOMPARE(rig.BannerText(), QString("12:02:10 Тривога минула: T1 знову в межах"));
        QCOMPARE(rig.Banner().property("state").toString(), QString("notice"));
        QVERIFY(!rig.sound->playing);
    }

    // Six alarms at once: each one reachable in the banner's list with its value, bound, since
    // when and whether acknowledged; "Підтвердити" whole and inside the window at its minimum
    // size.
    void sixAlarmsAreAllReachable_data() { AddVariants(); }
    void sixAlarmsAreAllReachable() {
        QFETCH(bool, compact);
        const QString path = folder_.filePath(compact ? "c6.ini" : "m6.ini");
        QList<QPair<QString, QVariant>> values = {{"alarms/hold_s", 0}};
        for (const char* id : {"t1", "t2", "t3", "t4", "avg_t1_t2", "avg_t3_t4"})
            values.append({QStringLiteral("alarms/%1/high").arg(id), 3800});
        WriteSettings(path, values);
        AlarmRig rig(compact, path);
        rig.window->resize(rig.window->minimumSize());
        rig.ConnectAndStart();
        rig.Live(3900, 3910, 3920, 3930, 3940, 3950, 55);
        QCOMPARE(rig.window->Alarms().Watch().Active().size(), std::size_t{6});
        if (!compact) QVERIFY2(rig.BannerText().contains("і ще 4"), qPrintable(rig.BannerText()));

        QToolButton* list_button = rig.Banner().ListButton();
        QVERIFY(list_button->isVisible());
        QTest::mouseClick(list_button, Qt::LeftButton);
        QVERIFY(rig.Banner().List() != nullptr && rig.Banner().List()->isVisible());
        QTableWidget* table = rig.Banner().ListTable();
        QCOMPARE(table->rowCount(), 6);
        QStringList names;
        for (int row = 0; row < 6; ++row) {
            names << table->item(row, 0)->text().section(' ', 0, 0);
            QCOMPARE(table->item(row, 2)->text(), QString("38"));
            QCOMPARE(table->item(row, 3)->text(), QString("з 12:00:00"));
            QCOMPARE(table->item(row, 4)->text(), QString("ні"));
        }
        QCOMPARE(names, QStringList({"T1", "T2", "T3", "T4", "середнє", "середнє"}));
        QCOMPARE(table->item(0, 1)->text(), QString("39"));
        QCOMPARE(table->item(5, 1)->text(), QString("39,5"));

        // The list acknowledges too, and follows what it shows.
        auto* acknowledge = rig.Banner().List()->findChild<QPushButton*>("AlarmListAcknowledge");
        QTest::mouseClick(acknowledge, Qt::LeftButton);
        QVERIFY(!rig.sound->playing);
        for (int row = 0; row < 6; ++row)
            QCOMPARE(table->item(row, 4)->text(), QString("так"));

        // At the window's minimum size the banner's buttons are whole and inside the window.
        QPushButton* button = rig.Banner().AcknowledgeButton();
        QVERIFY(button->isVisible());
        const QRect in_window(button->mapTo(rig.window.get(), QPoint(0, 0)), button->size());
        QVERIFY2(rig.window->rect().contains(in_window), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                        .arg(in_window.x())
                                                                        .arg(in_window.y())
                                                                        .arg(in_window.width())
                                                                        .arg(in_window.height())));
        QVERIFY(button->width() >= button->sizeHint().width());
        const QRect list_in_window(list_button->mapTo(rig.window.get(), QPoint(0, 0)),
                                   list_button->size());
        QVERIFY(rig.window->rect().contains(list_in_window));
    }

    // A value wandering on the limit raises once; it clears only back inside by the deadband.
    // The mute silences for its time, says until when, and a new alarm sounds again.
    void deadbandAndMute_data() { AddVariants(); }
    void deadbandAndMute() {
        QFETCH(bool, compact);
        const QString path = folder_.filePath(compact ? "c7.ini" : "m7.ini");
        WriteSettings(path, {{"alarms/t1/high", 3800},
                             {"alarms/t1/deadband", 30},
                             {"alarms/humidity/low", 50},
                             {"alarms/hold_s", 0},
                             {"alarms/no_data", false}});
        AlarmRig rig(compact, path);
        rig.ConnectAndStart();
        int raised = 0;
        for (int value : {3801, 3799, 3805, 3780, 3802, 3771, 3770}) {
            const bool before = !rig.window->Alarms().Watch().Active().empty();
            rig.LiveT1(value);
            if (!before && !rig.window->Alarms().Watch().Active().empty()) ++raised;
        }
        QCOMPARE(raised, 1);
        QVERIFY(rig.window->Alarms().Watch().Active().empty());  // 3770: the deadband's edge
        QCOMPARE(rig.sound->starts, 1);

        rig.LiveT1(3850);
        QVERIFY(rig.sound->playing);
        QMenu* menu = rig.Banner().ListButton()->menu();
        QAction* fifteen = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == "Вимкнути звук на 15 хв") fifteen = action;
        }
        QVERIFY(fifteen != nullptr && fifteen->isVisible());
        rig.At(1'000);
        fifteen->trigger();
        QVERIFY(!rig.sound->playing);
        QVERIFY2(rig.BannerText().contains("звук вимкнено до 12:15"), qPrintable(rig.BannerText()));
        QVERIFY(rig.Banner().AcknowledgeButton()->isEnabled());  // muted is not acknowledged

        rig.At(15 * 60'000);
        QVERIFY(!rig.sound->playing);
        rig.At(15 * 60'000 + 1'000);
        QVERIFY(rig.sound->playing);  // the mute ran out
        QVERIFY(!rig.BannerText().contains("звук вимкнено"));

        fifteen->trigger();
        QVERIFY(!rig.sound->playing);
        rig.Live(3850, 3750, 3750, 3750, 3750, 3750, 40);  // a new alarm
        QVERIFY(rig.sound->playing);
    }

    // Alarm settings belong to an incubator (its port here): what one window saves does not
    // reach a window on another port, and the copy gives it to that one on purpose.
    void settingsArePerIncubatorWithACopy() {
        const QString path = folder_.filePath("per-incubator.ini");
        {
            AlarmRig first(false, path);
            first.window->SetPortText("/dev/ttyUSB0");
            first.window->Alarms().OpenSettings();
            ui::SettingsDialog* dialog = first.window->Alarms().OpenDialog();
            QVERIFY(dialog->findChild<QLabel*>("AlarmIncubator")->text().contains("/dev/ttyUSB0"));
            auto* high = dialog->findChild<QLineEdit*>("AlarmHigh_t1");
            high->setText("38,5");
            auto* buttons = dialog->findChild<QDialogButtonBox*>("SettingsButtons");
            QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
            QTRY_VERIFY(first.window->Alarms().OpenDialog() == nullptr);
            QCOMPARE(first.window->Alarms().Watch().Settings().limits[0].high, 3850);
        }
        {
            AlarmRig other(false, path);
            other.window->SetPortText("/dev/ttyUSB1");
            QCOMPARE(other.window->Alarms().Watch().Settings().limits[0].high, std::nullopt);
            other.window->SetPortText("/dev/ttyUSB0");
            QCOMPARE(other.window->Alarms().Watch().Settings().limits[0].high, 3850);

            other.window->Alarms().OpenSettings();
            auto* page = other.window->Alarms().OpenDialog()->findChild<ui::AlarmSettingsPage*>();
            QVERIFY(!page->CopyTo("/dev/ttyUSB0"));  // not to itself
            QVERIFY(page->CopyTo("incubator-2"));
            QVERIFY(page->CopyResult()->text().contains("incubator-2"));
            other.window->Alarms().OpenDialog()->reject();
        }
        AlarmRig named(false, path);
        named.window->Alarms().SetIncubatorName("incubator-2");
        QCOMPARE(named.window->Alarms().Watch().Settings().limits[0].high, 3850);
        QSettings settings(path, QSettings::IniFormat);
        QCOMPARE(ui::IncubatorsWithAlarms(settings), QStringList({"/dev/ttyUSB0", "incubator-2"}));
    }

    // A stream around 37.5 and 55: once the view follows the newest points and the run's first
    // zeros have scrolled out, neither value axis starts at 0 and a tenth of a degree is many
    // pixels; after STOP and START the new run is a line of its own and every point is kept.
    void liveChartScalesToWhatIsInViewAndKeepsRunsApart_data() { AddVariants(); }
    void liveChartScalesToWhatIsInViewAndKeepsRunsApart() {
        QFETCH(bool, compact);
        const QString path = folder_.filePath(compact ? "c8.ini" : "m8.ini");
        AlarmRig rig(compact, path);
        if (auto* tabs = rig.window->findChild<QTabWidget*>()) tabs->setCurrentIndex(1);
        auto* chart = rig.window->findChild<ui::ChartWidget*>("cht1");
        for (int box = 1; box <= 7; ++box)
            rig.window->findChild<QCheckBox*>(QStringLiteral("CheckBox%1").arg(box))
                ->setChecked(true);
        rig.ConnectAndStart();
        const auto stream = [&rig](int messages, int from) {
            for (int m = from; m < from + messages; ++m) {
                const int wobble = (m % 7) * 5 - 15;  // 37,35 to 37,65
                rig.Live(3750 + wobble, 3740, 3760 + wobble, 3755, 3745, 3757, 55 + m % 2);
            }
        };
        stream(40, 0);
        chart->RedrawNow();
        QVERIFY(chart->Axes().Temperatures().range().lower <= 0.0);  // the first zeros in view

        // The wheel at the newest points zooms X about them and goes on following them.
        const QRect axes = chart->Plot().axisRect()->rect();
        const QPoint newest(axes.right() - 1, axes.center().y());
        QWheelEvent wheel(newest, chart->Plot().mapToGlobal(newest), QPoint(), QPoint(0, 600),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&chart->Plot(), &wheel);
        QVERIFY(chart->FollowsData());
        QVERIFY(chart->FollowWidth() > 0);
        stream(200, 40);
        chart->RedrawNow();
        const QCPRange t = chart->Axes().Temperatures().range();
        const QCPRange h = chart->Axes().Humidity().range();
        QVERIFY2(t.lower > 36.5 && t.upper < 38.5,
                 qPrintable(QStringLiteral("%1 %2").arg(t.lower).arg(t.upper)));
        QVERIFY2(h.lower > 50 && h.upper < 60,
                 qPrintable(QStringLiteral("%1 %2").arg(h.lower).arg(h.upper)));
        QCPAxis& left = chart->Axes().Temperatures();
        QVERIFY(std::abs(left.coordToPixel(37.5) - left.coordToPixel(37.6)) > axes.height() / 20);

        // Ctrl and the wheel zoom the values alone; the whole chart brings back both.
        const QCPRange x_before = chart->Plot().xAxis->range();
        QWheelEvent values(newest, chart->Plot().mapToGlobal(newest), QPoint(), QPoint(0, 120),
                           Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&chart->Plot(), &values);
        QVERIFY(!chart->FitsValues());
        QCOMPARE(chart->Plot().xAxis->range(), x_before);
        chart->ShowWholeChart();
        chart->RedrawNow();
        QVERIFY(chart->FitsValues());
        QCOMPARE(chart->FollowWidth(), std::int64_t{0});
        QCOMPARE(chart->Plot().xAxis->range().lower, 0.0);

        // STOP and START: X starts again at 0, and the new points are a line of their own.
        const std::uint64_t before = chart->Store().PointCount();
        rig.Click("Button6");
        rig.Click("Button5");
        stream(20, 0);
        chart->RedrawNow();
        QCOMPARE(chart->RunCount(1), std::size_t{2});
        QCOMPARE(chart->RunGraphs(1).size(), std::size_t{2});
        QCOMPARE(chart->RunStore(1, 0).PointCount() + chart->RunStore(1, 1).PointCount(),
                 chart->Store().Series(1).PointCount());
        QVERIFY(chart->Store().PointCount() > before);
        QVERIFY(chart->RunGraphs(1)[1]->dataCount() > 0);
    }

    void noDataWhileStartedAndDeviceLost_data() { AddVariants(); }
    void noDataWhileStartedAndDeviceLost() {
        QFETCH(bool, compact);
        const QString path = folder_.filePath(compact ? "c2.ini" : "m2.ini");
        WriteSettings(path, {{"alarms/no_data_s", 30}});
        AlarmRig rig(compact, path);
        rig.Click("Button1");
        rig.At(100'000);  // connected but not started: silence is expected
        QCOMPARE(rig.BannerText(), QString());

        rig.Click("Button5");
        rig.At(120'000);
        rig.LiveT1(3750);
        rig.At(149'000);
        QCOMPARE(rig.BannerText(), QString());
        rig.At(150'000);
        QCOMPARE(rig.BannerText(), QString("немає даних від пристрою  з 12:02:00"));
        QVERIFY(rig.sound->playing);

        rig.At(155'000);
        rig.port->Vanish();
        QCOMPARE(rig.BannerText(), QString("пристрій втрачено  з 12:02:35"));
        rig.At(400'000);  // the stream ended with the device: no "no data" after it
        QCOMPARE(rig.window->Alarms().Watch().Active().size(), std::size_t{1});

        rig.Click("Button1");
        QVERIFY(rig.window->Alarms().Watch().Active().empty());
        QVERIFY(!rig.sound->playing);
        QVERIFY(rig.BannerText().endsWith("Тривога минула: пристрій знову підключено"));

        // STOP, and a Disconnect, end the stream too.
        rig.Click("Button5");
        rig.Click("Button6");
        rig.At(600'000);
        rig.Click("Button5");
        rig.Click("Button2");
        rig.At(900'000);
        QVERIFY(rig.window->Alarms().Watch().Active().empty());
    }

    // Idle, nothing connected and nothing raised, the alarms wake the program for nothing; the
    // day's set points alone want one tick at midnight.
    void theTickRunsOnlyWhileSomethingNeedsIt() {
        const QString path = folder_.filePath("tick.ini");
        AlarmRig rig(false, path);
        QVERIFY(!rig.window->Alarms().Ticking());
        rig.Click("Button1");
        QVERIFY(rig.window->Alarms().Ticking());
        rig.Click("Button2");
        QVERIFY(!rig.window->Alarms().Ticking());

        rig.ConnectAndStart();
        rig.port->Vanish();  // the device-lost alarm stands with nothing connected
        QVERIFY(!rig.window->Alarms().Watch().Active().empty());
        QVERIFY(rig.window->Alarms().Ticking());
        rig.Click("Button1");  // back: the alarm clears
        rig.Click("Button2");
        QVERIFY(rig.window->Alarms().Watch().Active().empty());
        QVERIFY(!rig.window->Alarms().Ticking());

        WriteSettings(path, {{"alarms/track_schedule", true}});
        AlarmRig tracking(false, path);
        QVERIFY(tracking.window->Alarms().Ticking());
    }

    void daySetPointsComeFromTheTable_data() { AddVariants(); }
    void daySetPointsComeFromTheTable() {
        QFETCH(bool, compact);
        const QString path = folder_.filePath(compact ? "c3.ini" : "m3.ini");
        WriteSettings(path, {{"alarms/track_schedule", true},
                             {"alarms/start_date", "2026-12-20"},  // today is day 3
                             {"alarms/temperature_band", 30},
                             {"alarms/hold_s", 0}});
        AlarmRig rig(compact, path);
        rig.window->Grid().SetCell(1, 3, "37,5");
        rig.window->Grid().SetCell(2, 3, "55");
        rig.At(1'000);
        QCOMPARE(rig.BannerText(), QString("День 3: 37,5 / 55 %"));

        rig.ConnectAndStart();
        rig.Live(3750, 3750, 3750, 3750, 3790, 3750, 55);
        QCOMPARE(rig.BannerText(),
                 QString("середнє (T1 T2) 37,9: вище уставки 37,5 (день 3) на 0,4  з 12:00:01"));

        // The operator changes the day's row: the next second's set point is the new one.
        rig.window->Grid().SetCell(1, 3, "38");
        rig.At(2'000);
        QCOMPARE(rig.window->Alarms().Watch().DaySetPointsInUse().temperature, 3800);
        rig.Live(3750, 3750, 3750, 3750, 3790, 3790, 55);
        QVERIFY(rig.window->Alarms().Watch().Active().empty());
        QVERIFY(rig.BannerText().contains("День 3: 38 / 55 %"));
    }

    void settingsDialogFromTheControlAndTheChartMenuKeepsItsSettings_data() { AddVariants(); }
    void settingsDialogFromTheControlAndTheChartMenuKeepsItsSettings() {
        QFETCH(bool, compact);
        const QString path = folder_.filePath(compact ? "c4/settings.ini" : "m4/settings.ini");
        {
            AlarmRig rig(compact, path);
            rig.Click("AlarmSettingsButton");
            ui::SettingsDialog* dialog = rig.window->Alarms().OpenDialog();
            QVERIFY(dialog != nullptr);
            QVERIFY(dialog->isVisible());
            QCOMPARE(dialog->Tabs()->tabText(0), QString("Тривоги"));

            auto* high = dialog->findChild<QLineEdit*>("AlarmHigh_t1");
            high->clear();
            QTest::keyClicks(high, "38,2");
            auto* low = dialog->findChild<QLineEdit*>("AlarmLow_humidity");
            QTest::keyClicks(low, "4x5");  // the letter is refused while typing
            QCOMPARE(low->text(), QString("45"));
            dialog->findChild<QGroupBox*>("TrackSchedule")->setChecked(true);
            dialog->findChild<QDateEdit*>("StartDate")->setDate(QDate(2026, 12, 18));
            QCOMPARE(dialog->findChild<QLabel*>("ScheduleDay")->text(),
                     QString("День 5: у таблиці немає уставок на цей день"));

            // A field that holds no number keeps the dialog open and says which.
            auto* band = dialog->findChild<QLineEdit*>("TemperatureBand");
            band->setText("-");
            auto* buttons = dialog->findChild<QDialogButtonBox*>("SettingsButtons");
            QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
            QVERIFY(dialog->isVisible());
            QVERIFY(dialog->ProblemLine()->text().contains("Допуск температури"));
            QVERIFY(!QFile::exists(path));

            band->setText("0,4");
            QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
            QTRY_VERIFY(rig.window->Alarms().OpenDialog() == nullptr);
            const watch::WatchSettings& applied = rig.window->Alarms().Watch().Settings();
            QCOMPARE(applied.limits[0].high, 3820);
            QCOMPARE(applied.limits[6].low, 45);
            QVERIFY(applied.track_schedule);
            QCOMPARE(applied.temperature_band, 40);

            // The chart's context menu opens the same dialog.
            auto* chart = rig.window->findChild<ui::ChartWidget*>("cht1");
            std::unique_ptr<QMenu> menu(chart->MakeContextMenu());
            QAction* entry = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->text() == "Налаштування тривог...") entry = action;
            }
            QVERIFY(entry != nullptr);
            entry->trigger();
            QVERIFY(rig.window->Alarms().OpenDialog() != nullptr);
            rig.window->Alarms().OpenDialog()->reject();
        }
        QCOMPARE(QFile::permissions(path) &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());

        // The next run starts with them, and shows them in the dialog.
        AlarmRig again(compact, path);
        QCOMPARE(again.window->Alarms().Watch().Settings().limits[0].high, 3820);
        again.window->Alarms().OpenSettings();
        QCOMPARE(again.window->Alarms().OpenDialog()->findChild<QLineEdit*>("AlarmHigh_t1")->text(),
                 QString("38,2"));
        QCOMPARE(again.window->Alarms().OpenDialog()->findChild<QDateEdit*>("StartDate")->date(),
                 QDate(2026, 12, 18));
    }

    // Each change of an alarm goes into the history with the line the operator reads.
    void historyHoldsRaisedAcknowledgedCleared() {
        const QString path = folder_.filePath("history-alarms.ini");
        WriteSettings(path, {{"alarms/t1/high", 3800}, {"alarms/hold_s", 0}});
        AlarmRig rig(false, path);
        test_support::TempFolder history_folder("alarm-history");
        const QString file =
            QString::fromStdString((history_folder.path() / "history.sqlite").string());
        {
            ui::RecorderOptions options;
            options.store.commit_interval = std::chrono::milliseconds(20);
            ui::HistoryRecorder recorder(ui::HookupOf(*rig.window), file, "ovistat",
                                         std::move(options));
            rig.ConnectAndStart();
            rig.LiveT1(3900);
            QTest::mouseClick(rig.Banner().AcknowledgeButton(), Qt::LeftButton);
            rig.LiveT1(3750);
            QVERIFY(recorder.Store().Flush(std::chrono::seconds(10)));
        }
        history::HistoryReader reader(QFile::encodeName(file).toStdString());
        QStringList alarms;
        for (const history::StoredEvent& stored : reader.Events(0, INT64_MAX)) {
            const int kind = static_cast<int>(stored.event.kind);
            if (kind >= static_cast<int>(history::EventKind::kAlarmRaised))
                alarms << QString::number(kind) + " " + QString::fromStdString(stored.event.text);
        }
        QCOMPARE(alarms, QStringList({"15 Тривога: T1 39: вище межі 38 на 1",
                                      "16 Тривогу підтверджено: T1 39: вище межі 38 на 1",
                                      "17 Тривога минула: T1 знову в межах"}));
    }

    // What the settings file holds is checked: nonsense gives the defaults, never a crash.
    void settingsFileNonsenseGivesDefaults() {
        const QString path = folder_.filePath("nonsense.ini");
        WriteSettings(path, {{"alarms/t1/high", "hot"},
                             {"alarms/t2/low", "99999999999"},
                             {"alarms/hold_s", -5},
                             {"alarms/no_data_s", 0},
                             {"alarms/start_date", "yesterday"},
                             {"alarms/track_schedule", "maybe"},
                             {"alarms/humidity_band", 1000}});
        AlarmRig rig(false, path);
        const watch::WatchSettings& loaded = rig.window->Alarms().Watch().Settings();
        const watch::WatchSettings defaults;
        QVERIFY(!loaded.limits[0].high);
        QVERIFY(!loaded.limits[1].low);
        QCOMPARE(loaded.hold_ms, defaults.hold_ms);
        QCOMPARE(loaded.no_data_ms, defaults.no_data_ms);
        QCOMPARE(loaded.track_schedule, false);
        QCOMPARE(loaded.humidity_band, defaults.humidity_band);
    }

    // The banner alone, as the hatchery view also uses it: lines, the summing up, its states.
    void bannerLines() {
        QWidget parent;
        ui::AlarmBanner banner(&parent, Qt::Horizontal, 3);
        parent.show();
        QVERIFY(!banner.isVisible());

        const QDateTime now(QDate(2026, 12, 22), QTime(9, 30, 0));
        std::vector<ui::BannerEntry> entries = {
            {"a", QDateTime(QDate(2026, 12, 22), QTime(9, 0, 5)), true, {}, {}},
            {"b", QDateTime(QDate(2026, 12, 21), QTime(23, 59, 0)), false, {}, {}},
        };
        banner.ShowEntries(entries, now);
        QCOMPARE(banner.Text(), QString("a  з 09:00:05\nb  з 21.12.2026 23:59"));
        QCOMPARE(banner.property("state").toString(), QString("raised"));
        QVERIFY(banner.AcknowledgeButton()->isEnabled());

        entries.push_back({"c", now, true, {}, {}});
        entries.push_back({"d", now, true, {}, {}});
        entries.push_back({"e", now, true, {}, {}});
        entries[1].acknowledged = true;
        banner.ShowEntries(entries, now);
        QCOMPARE(banner.Text(), QString("a  з 09:00:05\nb  з 21.12.2026 23:59\nі ще 3"));
        QCOMPARE(banner.property("state").toString(), QString("acknowledged"));
        QVERIFY(!banner.AcknowledgeButton()->isEnabled());
        QVERIFY(banner.toolTip().contains("e  з 09:30:00"));

        banner.ShowNotice("notice");
        banner.ShowEntries({}, now);
        QCOMPARE(banner.Text(), QString("notice"));
        QVERIFY(!banner.AcknowledgeButton()->isVisible());
        banner.ShowNotice({});
        QVERIFY(!banner.isVisible());
    }

    // The real sound on a machine without a sound card: it falls back to the beep and still
    // stops when told.
    void realSoundStartsAndStops() {
        ui::RepeatingAlarmSound sound;
        sound.Start();
        sound.Start();
        QVERIFY(sound.Playing());
        QTest::qWait(50);
        sound.Stop();
        QVERIFY(!sound.Playing());
    }

private:
    QTemporaryDir folder_;
};

QTEST_MAIN(AlarmTest)
#include "alarm_test.moc"
