#include "ui/publishing/publish_settings.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QSysInfo>

#include "publish/command_line.h"
#include "publish/publish_texts.h"
#include "ui/publishing/publish_texts.h"

namespace ovistat::ui {

namespace {

const QString kGroup = QStringLiteral("publish");

// The computer's name serves only when it passes the incubator name rule; otherwise the fixed
// "ovistat" stands in.
QString DefaultName() {
    const QString host = QSysInfo::machineHostName();
    return publish::ValidIncubatorName(host.toStdString()) ? host : QStringLiteral("ovistat");
}

}  // namespace

// Reads the connection whether or not publishing is enabled, so the form can show it while it is
// off. Expects no group to be open in `settings`, since groups nest and the keys would be looked
// up under the wrong path.
publish::BrokerSettings LoadBrokerConnection(QSettings& settings) {
    settings.beginGroup(kGroup);
    publish::BrokerSettings broker;
    // The default applies only when the key is missing; a host saved as empty text is read back as
    // empty.
    broker.host = settings.value("host", QString::fromStdString(broker.host))
                      .toString()
                      .trimmed()
                      .toStdString();
    // A port that does not read as one is refused, with the file and what it says, rather
    // than turned into some other port.
    if (const QVariant port = settings.value("port"); port.isValid()) {
        bool ok = false;
        const int number = port.toString().trimmed().toInt(&ok);
        // "1884" is taken. "70000" is a number but out of range, and "18x4" fails to parse: both
        // leave broker.port at its default and fill port_fault with the text as stored.
        if (ok && number >= 1 && number <= 65535) {
            broker.port = number;
        } else {
            broker.port_fault = publish::BadPortSettingText(settings.fileName().toStdString(),
                                                            port.toString().toStdString());
        }
    }
    broker.tls = settings.value("tls", false).toBool();
    broker.ca_file = settings.value("ca_file").toString().toStdString();
    broker.user = settings.value("user").toString().toStdString();
    broker.password = settings.value("password").toString().toStdString();
    // A saved name that breaks the rule stays as it is: the publisher refuses it and the status
    // bar says why, instead of publishing under another name than the operator chose.
    const std::string name = settings.value("name").toString().toStdString();
    broker.name = name.empty() ? DefaultName().toStdString() : name;
    settings.endGroup();
    return broker;
}

// Unlike LoadBrokerConnection, this puts nothing in place of a missing or invalid name: both come
// back empty, so a caller can tell that no usable name was saved.
QString SavedIncubatorName(QSettings& settings) {
    const QString name = settings.value(kGroup + QStringLiteral("/name")).toString().trimmed();
    return publish::ValidIncubatorName(name.toStdString()) ? name : QString();
}

// No value means publishing is switched off; the connection keys are not even read then. A missing
// "enabled" key counts as off.
std::optional<publish::BrokerSettings> LoadBrokerSettings(QSettings& settings) {
    if (!settings.value(kGroup + QStringLiteral("/enabled"), false).toBool()) return std::nullopt;
    return LoadBrokerConnection(settings);
}

BrokerSettingsForm::BrokerSettingsForm(QWidget* parent, const publish::BrokerArguments& run)
    : SettingsPage(parent) {
    setObjectName(QStringLiteral("PublishSettings"));
    auto* form = new QFormLayout(this);
    if (run.Given()) {
        // The command line wins for this run: say what is in force, above what is saved.
        QStringList given;
        if (run.host) {
            QString host = QString::fromStdString(*run.host);
            // A colon in the host means an IPv6 address, which needs brackets to keep its own
            // colons apart from the port's: "::1" with no port given shows as "[::1]:1883".
            if (host.contains(u':')) host = u'[' + host + u']';
            given << publish_texts::kRunBroker.arg(host + u':' +
                                                   QString::number(run.port.value_or(1883)));
        }
        if (run.name) given << publish_texts::kRunName.arg(QString::fromStdString(*run.name));
        run_ = new QLabel(publish_texts::kRunGiven + u' ' + given.join(QStringLiteral(", ")) +
                              u'\n' + publish_texts::kRunSaved,
                          this);
        run_->setObjectName(QStringLiteral("PublishRun"));
        // The host and name come from the command line, so they are shown literally even if they
        // look like markup.
        run_->setTextFormat(Qt::PlainText);
        run_->setWordWrap(true);
        run_->setStyleSheet(QStringLiteral("background: #fff8e1; padding: 4px;"));
        form->addRow(run_);
    }
    enabled_ = new QCheckBox(publish_texts::kEnabled, this);
    enabled_->setObjectName(QStringLiteral("PublishEnabled"));
    host_ = new QLineEdit(this);
    host_->setObjectName(QStringLiteral("BrokerHost"));
    port_ = new QSpinBox(this);
    port_->setObjectName(QStringLiteral("BrokerPort"));
    // The same bounds LoadBrokerConnection accepts, so a port saved from here is never refused on
    // the next load.
    port_->setRange(1, 65535);
    tls_ = new QCheckBox(publish_texts::kTls, this);
    tls_->setObjectName(QStringLiteral("BrokerTls"));
    ca_file_ = new QLineEdit(this);
    ca_file_->setObjectName(QStringLiteral("BrokerCaFile"));
    auto* choose = new QPushButton(publish_texts::kChooseCaFile, this);
    auto* ca_row = new QHBoxLayout;
    ca_row->addWidget(ca_file_, 1);
    ca_row->addWidget(choose);
    user_ = new QLineEdit(this);
    user_->setObjectName(QStringLiteral("BrokerUser"));
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("BrokerPassword"));
    password_->setEchoMode(QLineEdit::Password);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("IncubatorName"));
    name_->setMaxLength(64);
    // It stands in a topic level: no level separator, no wildcards.
    name_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^/+#]*")), name_));

    form->addRow(enabled_);
    form->addRow(publish_texts::kHost, host_);
    form->addRow(publish_texts::kPort, port_);
    form->addRow(tls_);
    form->addRow(publish_texts::kCaFile, ca_row);
    form->addRow(publish_texts::kUser, user_);
    form->addRow(publish_texts::kPassword, password_);
    form->addRow(publish_texts::kName, name_);

    connect(choose, &QPushButton::clicked, this, [this] {
        const QString file =
            QFileDialog::getOpenFileName(this, publish_texts::kCaFile, ca_file_->text());
        // A cancelled dialog returns an empty name, and the path already in the field stays.
        if (!file.isEmpty()) ca_file_->setText(file);
    });
    // Both check boxes drive this one function. The certificate file needs publishing and TLS on
    // together, so with publishing on and TLS off only that field and its button are grey.
    const auto follow = [this, choose] {
        for (QWidget* control :
             std::initializer_list<QWidget*>{host_, port_, tls_, user_, password_, name_})
            control->setEnabled(enabled_->isChecked());
        ca_file_->setEnabled(enabled_->isChecked() && tls_->isChecked());
        choose->setEnabled(ca_file_->isEnabled());
    };
    connect(enabled_, &QCheckBox::toggled, this, follow);
    connect(tls_, &QCheckBox::toggled, this, follow);
    // Called once by hand: the boxes start unchecked, and toggled() comes only on a change, so
    // loading "off" would otherwise leave the fields enabled.
    follow();
}

// Checking the boxes here emits toggled() when their state changes, which brings the enabled state
// of the fields in line with what was loaded.
void BrokerSettingsForm::LoadFrom(QSettings& settings) {
    const publish::BrokerSettings broker = LoadBrokerConnection(settings);
    enabled_->setChecked(settings.value(kGroup + QStringLiteral("/enabled"), false).toBool());
    host_->setText(QString::fromStdString(broker.host));
    port_->setValue(broker.port);
    tls_->setChecked(broker.tls);
    ca_file_->setText(QString::fromStdString(broker.ca_file));
    user_->setText(QString::fromStdString(broker.user));
    // Never shown again: the field stays empty and says that one is kept.
    password_->clear();
    password_->setPlaceholderText(broker.password.empty() ? QString()
                                                          : publish_texts::kPasswordKept);
    // Only a name the operator typed: the computer's name that stands in is a hint, never
    // written back as the incubator's name.
    name_->setText(SavedIncubatorName(settings));
    name_->setPlaceholderText(QString::fromStdString(broker.name));
}

QString BrokerSettingsForm::Problem() const {
    // With publishing off nothing is checked, so a half-filled form can still be saved and
    // finished later.
    if (!enabled_->isChecked()) return {};
    if (host_->text().trimmed().isEmpty()) return publish_texts::kHostMissing;
    const QString name = name_->text().trimmed();
    // The grey hint in the field does not count as a name: the operator has to type one before
    // publishing can be enabled.
    if (name.isEmpty()) return publish_texts::kNameMissing;
    if (const auto fault = publish::CheckIncubatorName(name.toStdString());
        fault != publish::NameFault::kNone)
        return QString::fromStdString(publish::NameFaultText(fault));
    return {};
}

void BrokerSettingsForm::SaveTo(QSettings& settings) const {
    settings.beginGroup(kGroup);
    settings.setValue("enabled", enabled_->isChecked());
    settings.setValue("host", host_->text().trimmed());
    settings.setValue("port", port_->value());
    settings.setValue("tls", tls_->isChecked());
    settings.setValue("ca_file", ca_file_->text());
    settings.setValue("user", user_->text());
    // LoadFrom never shows the saved password, so an empty field keeps the stored one instead of
    // erasing it.
    if (!password_->text().isEmpty()) settings.setValue("password", password_->text());
    // Clearing the user is the way to delete a stored password. This comes after the line above,
    // so a password typed without a user is dropped too.
    if (user_->text().isEmpty()) settings.remove("password");
    if (name_->text().trimmed().isEmpty()) {
        // With the key gone, LoadBrokerConnection falls back to DefaultName() again. Problem()
        // lets this through only while publishing is off.
        settings.remove("name");
    } else {
        settings.setValue("name", name_->text().trimmed());
    }
    // The other pages save into the same QSettings object; a group left open would put their keys
    // under "publish".
    settings.endGroup();
}

}  // namespace ovistat::ui
