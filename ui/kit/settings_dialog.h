// The settings dialog: a tab per subsystem ("Тривоги" for the alarms, the publishing page beside
// it), each page loading from and saving to the program's settings file. OK saves every page and
// closes; Cancel writes nothing. UI thread; opened by the window, deleted when closed.
#pragma once

#include <QDialog>
#include <QSettings>
#include <QString>
#include <QWidget>

class QLabel;
class QTabWidget;

namespace ovistat::ui {

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void LoadFrom(QSettings& settings) = 0;
    virtual void SaveTo(QSettings& settings) const = 0;
    // What keeps OK from saving (a field that holds no number, say); empty when all is well.
    virtual QString Problem() const { return {}; }
};

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // The dialog keeps `settings` only while it is open.
    SettingsDialog(QWidget* parent, QSettings& settings);

    // Takes ownership and fills the page from the settings.
    void AddPage(SettingsPage* page, const QString& title);
    QTabWidget* Tabs() const { return tabs_; }
    QLabel* ProblemLine() const { return problem_; }

signals:
    // OK: every page has written its part, the file is synced.
    void saved();

private:
    void TryAccept();

    QSettings& settings_;
    QTabWidget* tabs_;
    QLabel* problem_;
};

}  // namespace ovistat::ui
