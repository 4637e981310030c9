// SaveDialog1 and OpenDialog1: how the save and load buttons ask for a file name. The real ones
// are Qt's own widget dialogs (the same everywhere); tests put choosers of their own in their
// place. Each remembers the last accepted name and offers it next time. Owned by the window,
// UI thread.
#pragma once

#include <QString>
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
    // `filter` in the "description|pattern|..." form; `initial_name` may be empty.
    FileDialogChooser(QWidget* parent, Kind kind, std::string_view object_name,
                      std::string_view filter, QString initial_name);
    std::optional<QString> Choose() override;

private:
    QWidget* parent_;
    Kind kind_;
    QString object_name_;
    QString filters_;
    QString last_name_;
};

// "desc|pat1; pat2|..." as Qt's name filters "desc (pat1 pat2);;...". A description that already
// ends in its patterns is kept as it is; every description keeps its exact text.
QString QtNameFilters(std::string_view filter);

}  // namespace ovistat::ui
