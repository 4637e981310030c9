// The broker settings form and the settings file: what is typed comes back, the password is
// written only when typed and never shown again, and publishing stays off until turned on; the
// command line's broker and name shown as this run's, the computer's name never saved as the
// incubator's.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include "publish/publish_texts.h"
#include "publish/publisher.h"
#include "ui/incubator/application.h"
#include "ui/publishing/publish_settings.h"

using namespace ovistat;

class PublishSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::SetUpApplication(*qobject_cast<QApplication*>(qApp)); }

    // A saved port that is no port is refused with the file, the key and the value, and the
    // connection never starts on a guessed one; spaces around a number are no fault.
    void portThatIsNoPortIsRefusedNotGuessed() {
        const struct {
            const char* saved;
            int port;
            bool refused;
        } cases[] = {{"abc", 1883, true},
                     {"0", 1883, true},
                     {"70000", 1883, true},
                     {"18x", 1883, true},
                     {"\" 1884 \"", 1884, false}};
        for (const auto& c : cases) {
            QTemporaryDir folder;
            const QString path = folder.filePath("ovistat.ini");
            {
                QFile raw(path);
                QVERIFY(raw.open(QIODevice::WriteOnly));
                raw.write(QByteArray("[publish]\nenabled=true\nport=") + c.saved + "\n");
            }
            QSettings file(path, QSettings::IniFormat);
            const publish::BrokerSettings broker = ui::LoadBrokerConnection(file);
            QCOMPARE(broker.port, c.port);
            QCOMPARE(!broker.port_fault.empty(), c.refused);
            if (!c.refused) continue;
            const QString line = QString::fromStdString(
                publish::LinkStatusText(publish::LinkState::kBadSetting, broker));
            QVERIFY2(line.contains(path) &&
                         line.contains(QStringLiteral("port=") + QString::fromLatin1(c.saved)),
                     qPrintable(line));
            QVERIFY2(!line.contains(u"повторна спроба"), qPrintable(line));
            publish::Publisher publisher(broker);
            publisher.Start();
            QTRY_COMPARE(static_cast<int>(publisher.Status().state),
                         static_cast<int>(publish::LinkState::kBadSetting));
            QCOMPARE(QString::fromStdString(publisher.Status().text), line);
        }
    }

    void keepsWhatIsTypedAndNeverShowsThePassword() {
        QTemporaryDir folder;
        QSettings file(folder.filePath("ovistat.ini"), QSettings::IniFormat);
        QVERIFY(!ui::LoadBrokerSettings(file));  // off by default

        ui::BrokerSettingsForm form;
        form.LoadFrom(file);
        const auto edit = [&form](const char* name) {
            return form.findChild<QLineEdit*>(QString::fromLatin1(name));
        };
        form.findChild<QCheckBox*>("PublishEnabled")->setChecked(true);
        edit("BrokerHost")->setText(" 10.0.0.2 ");
        form.findChild<QSpinBox*>("BrokerPort")->setValue(8883);
        form.findChild<QCheckBox*>("BrokerTls")->setChecked(true);
        edit("BrokerCaFile")->setText("/etc/ssl/hatchery-ca.pem");
        edit("BrokerUser")->setText("hatchery");
        edit("BrokerPassword")->setText("s3cret");
        edit("IncubatorName")->clear();
        QTest::keyClicks(edit("IncubatorName"), "inc/7#");  // the form refuses / and #
        QCOMPARE(edit("IncubatorName")->text(), QString("inc7"));
        form.SaveTo(file);
        file.sync();

        const auto saved = ui::LoadBrokerSettings(file);
        QVERIFY(saved);
        QCOMPARE(saved->host, std::string("10.0.0.2"));
        QCOMPARE(saved->port, 8883);
        QVERIFY(saved->tls);
        QCOMPARE(saved->ca_file, std::string("/etc/ssl/hatchery-ca.pem"));
        QCOMPARE(saved->user, std::string("hatchery"));
        QCOMPARE(saved->password, std::string("s3cret"));
        QCOMPARE(saved->name, std::string("inc7"));

        // Opened again: the password field is empty and says one is kept; saving keeps it.
        ui::BrokerSettingsForm again;
        again.LoadFrom(file);
        auto* password = again.findChild<QLineEdit*>("BrokerPassword");
        QVERIFY(password->text().isEmpty());
        QVERIFY(!password->placeholderText().isEmpty());
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        again.SaveTo(file);
        QCOMPARE(ui::LoadBrokerSettings(file)->password, std::string("s3cret"));

        // Without a user name there is no password to keep.
        again.findChild<QLineEdit*>("BrokerUser")->clear();
        again.SaveTo(file);
        QVERIFY(!file.contains("publish/password"));
    }

    void showsThisRunsCommandLineAndSavesOnlyATypedName() {
        QTemporaryDir folder;
        QSettings file(folder.filePath("ovistat.ini"), QSettings::IniFormat);
        publish::BrokerArguments run;
        run.host = "10.0.0.9";
        run.port = 1884;
        run.name = "incubator-7";
        ui::BrokerSettingsForm form(nullptr, run);
        form.LoadFrom(file);
        auto* given = form.findChild<QLabel*>("PublishRun");
        QVERIFY(given != nullptr);
        QVERIFY2(given->text().contains("10.0.0.9:1884") && given->text().contains("incubator-7"),
                 qPrintable(given->text()));
        QCOMPARE(given->textFormat(), Qt::PlainText);

        // No name saved: the field is empty (the computer's name only as its hint), and saving
        // writes no name.
        auto* name = form.findChild<QLineEdit*>("IncubatorName");
        QVERIFY(name->text().isEmpty());
        QVERIFY(!name->placeholderText().isEmpty());
        form.SaveTo(file);
        file.sync();
        QVERIFY(!file.contains("publish/name"));
        QCOMPARE(ui::SavedIncubatorName(file), QString());

        // Without command-line options there is no such line.
        ui::BrokerSettingsForm plain;
        QVERIFY(plain.findChild<QLabel*>("PublishRun") == nullptr);
    }
};

QTEST_MAIN(PublishSettingsTest)
#include "publish_settings_test.moc"
