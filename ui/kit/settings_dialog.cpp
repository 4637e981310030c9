/*
 * Hosts settings pages as tabs over one shared QSettings. AddPage fills each page as it goes in;
 * after that the settings stay untouched until OK, when TryAccept checks every tab and then has
 * every page save. One faulty page therefore stops all of them from writing.
 */
#include "ui/kit/settings_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/kit/app_settings.h"
#include "ui/kit/cp1251_text.h"
#include "ui/kit/ui_texts.h"

namespace ovistat::ui {
namespace {

QString Utf8(std::string_view text) {
    return FromUtf8(text);
}

}  // namespace

SettingsDialog::SettingsDialog(QWidget* parent, QSettings& settings)
    : QDialog(parent), settings_(settings) {
    setObjectName("SettingsDialog");
    setWindowTitle(Utf8(texts::kSettingsTitle));
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("SettingsTabs");
    layout->addWidget(tabs_);
    problem_ = new QLabel(this);
    problem_->setObjectName("SettingsProblem");
    problem_->setStyleSheet(QStringLiteral("color: #b71c1c;"));
    problem_->hide();
    layout->addWidget(problem_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("SettingsButtons");
    buttons->button(QDialogButtonBox::Ok)->setText(Utf8(texts::kOk));
    buttons->button(QDialogButtonBox::Cancel)->setText(Utf8(texts::kCancel));
    layout->addWidget(buttons);
    // OK goes to TryAccept rather than to accept(), so the dialog can stay open on a problem.
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::TryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void SettingsDialog::AddPage(SettingsPage* page, const QString& title) {
    page->setParent(tabs_);
    page->LoadFrom(settings_);
    tabs_->addTab(page, title);
}

void SettingsDialog::TryAccept() {
    // The first tab with a problem is brought to the front and its text shown; nothing has been
    // written yet.
    for (int i = 0; i < tabs_->count(); ++i) {
        const auto* page = qobject_cast<SettingsPage*>(tabs_->widget(i));
        const QString problem = page != nullptr ? page->Problem() : QString();
        if (problem.isEmpty()) continue;
        tabs_->setCurrentIndex(i);
        problem_->setText(problem);
        problem_->show();
        return;
    }
    ProtectSettingsFile(settings_);
    for (int i = 0; i < tabs_->count(); ++i) {
        if (const auto* page = qobject_cast<SettingsPage*>(tabs_->widget(i)))
            page->SaveTo(settings_);
    }
    // Synced before saved() goes out, so a listener that reads the settings file then finds the
    // new values.
    settings_.sync();
    emit saved();
    accept();
}

}  // namespace ovistat::ui
