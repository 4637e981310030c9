// SaveDialog1 and OpenDialog1: how the save and load buttons ask for a file name. The real ones
// are Qt's own widget dialogs (the same everywhere); tests put choosers of their own in their
// place. Each remembers the last accepted name and offers it next time. Owned by the window,
// UI thread.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string_view>

class QWidget;

namespace ovistat::ui {

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The name the operator accepted, or nothing when the dialog was cancelled.
    virtual std::optional<QString> Choose() = 0;
};

class FileDialogChooser : public FileChooser {
public:
    enum class Kind { kSave, kOpen };
    // The name a save writes under, for the name the dialog returned.
    using WrittenName = std::function<QString(const QString& chosen)>;

    // `filter` in the "description|pattern|..." form; `initial_name` may be empty. A save asks
    // about `written_name(chosen)`, the file that will really be created or replaced.
    FileDialogChooser(QWidget* parent, Kind kind, std::string_view object_name,
                      std::string_view filter, QString initial_name, WrittenName written_name = {});
    std::optional<QString> Choose() override;

private:
    bool ConfirmSave(QWidget& dialog, const QString& chosen) const;

    QWidget* parent_;
    Kind kind_;
    QString object_name_;
    QString filters_;
    QStringList descriptions_;
    QString last_name_;
    WrittenName written_name_;
};

// The folder the file dialogs open in: the one last used by either, kept in the user's settings
// across runs. Empty when none was used yet or it is gone.
QString LastFolder();
void RememberFolder(const QString& file_path);

// "desc|pat1; pat2|..." as Qt's name filters "desc (pat1 pat2);;...". A description that already
// ends in its patterns is kept as it is; every description keeps its exact text.
QString QtNameFilters(std::string_view filter);
// The descriptions alone, exactly as written: what the dialog's list shows.
QStringList FilterDescriptions(std::string_view filter);

}  // namespace ovistat::ui
