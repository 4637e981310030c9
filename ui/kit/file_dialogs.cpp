#include "ui/kit/file_dialogs.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QStringList>

#include "ui/kit/cp1251_text.h"
#include "ui/kit/ui_texts.h"

namespace ovistat::ui {

namespace {

constexpr char kFolderKey[] = "files/folder";

}  // namespace

QString LastFolder() {
    const QString folder = QSettings().value(QString::fromLatin1(kFolderKey)).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void RememberFolder(const QString& file_path) {
    QSettings().setValue(QString::fromLatin1(kFolderKey), QFileInfo(file_path).absolutePath());
}

FileDialogChooser::FileDialogChooser(QWidget* parent, Kind kind, std::string_view object_name,
                                     std::string_view filter, QString initial_name,
                                     WrittenName written_name)
    : parent_(parent),
      kind_(kind),
      object_name_(FromUtf8(object_name)),
      filters_(QtNameFilters(filter)),
      descriptions_(FilterDescriptions(filter)),
      last_name_(std::move(initial_name)),
      written_name_(std::move(written_name)) {}

bool FileDialogChooser::ConfirmSave(QWidget& dialog, const QString& chosen) const {
    const QString written = written_name_ ? written_name_(chosen) : chosen;
    const bool exists = QFileInfo::exists(written);
    // Qt asks about replacing the name as typed; when ".txt" goes on behind it, the file really
    // replaced is another one, and that is the one to ask about.
    if (exists && written == chosen) return true;
    const QString prompt =
        FromUtf8(exists ? texts::kReplacePrompt : texts::kCreatePrompt).arg(written);
    return QMessageBox::question(&dialog, dialog.windowTitle(), prompt,
                                 QMessageBox::Yes | QMessageBox::No,
                                 exists ? QMessageBox::No : QMessageBox::Yes) == QMessageBox::Yes;
}

std::optional<QString> FileDialogChooser::Choose() {
    QFileDialog dialog(parent_);
    dialog.setObjectName(object_name_);
    // The platform's native dialogs differ in what they add to a name; Qt's own behaves the
    // same on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setSizeGripEnabled(true);
    const QStringList filters = filters_.split(QStringLiteral(";;"));
    // "*.*" means every file where these filters were written; here it would hide every name
    // without a dot, so the dialog filters by "*" while the list still shows "*.*".
    QStringList patterns = filters;
    for (QString& pattern : patterns)
        pattern.replace(QStringLiteral("(*.*)"), QStringLiteral("(*)"));
    dialog.setNameFilters(patterns);
    // Qt folds runs of blanks in a filter and puts the patterns behind a description that
    // names them already; the operator's list shows the texts as designed ("все  файлы" has
    // two blanks). The dialog picks a filter by its place in the list, not its text.
    if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        for (int i = 0; i < types->count() && i < descriptions_.size(); ++i)
            types->setItemText(i, descriptions_[i]);
    }
    // The save handler appends ".txt" itself; a suffix of the dialog's own would double it.
    dialog.setDefaultSuffix(QString());
    dialog.setFileMode(QFileDialog::AnyFile);
    if (kind_ == Kind::kSave) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
    }
    const QString folder = LastFolder();
    if (!folder.isEmpty()) dialog.setDirectory(folder);
    if (!last_name_.isEmpty()) dialog.selectFile(last_name_);
    for (;;) {
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty()) return std::nullopt;
        // The save dialog asks before it creates a file, as it asks before it replaces one; a
        // "No" takes the operator back to the dialog with the name still in it.
        if (kind_ == Kind::kSave && !ConfirmSave(dialog, chosen.front())) {
            dialog.selectFile(chosen.front());
            continue;
        }
        last_name_ = chosen.front();
        RememberFolder(last_name_);
        return last_name_;
    }
}

QString QtNameFilters(std::string_view filter) {
    const QStringList parts = FromUtf8(filter).split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns)
            pattern = pattern.trimmed();
        const QString suffix = u'(' + patterns.join(u' ') + u')';
        const QString& description = parts[i];
        filters << (description.endsWith(suffix) ? description : description + u' ' + suffix);
    }
    return filters.join(QStringLiteral(";;"));
}

QStringList FilterDescriptions(std::string_view filter) {
    const QStringList parts = FromUtf8(filter).split(u'|');
    QStringList descriptions;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        descriptions << parts[i];
    return descriptions;
}

}  // namespace ovistat::ui
