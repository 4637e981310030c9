#include "ui/file_dialogs.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

#include "ui/cp1251_text.h"
#include "ui/ui_texts.h"

namespace ovistat::ui {

FileDialogChooser::FileDialogChooser(QWidget* parent, Kind kind, std::string_view object_name,
                                     std::string_view filter, QString initial_name)
    : parent_(parent),
      kind_(kind),
      object_name_(FromUtf8(object_name)),
      filters_(QtNameFilters(filter)),
      last_name_(std::move(initial_name)) {}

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
    // Qt folds runs of blanks in a filter; the operator's list shows the texts as designed
    // ("все  файлы" has two). The dialog picks a filter by its place in the list, not its text.
    if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        for (int i = 0; i < types->count() && i < filters.size(); ++i)
            types->setItemText(i, filters[i]);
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
    if (!last_name_.isEmpty()) dialog.selectFile(last_name_);
    for (;;) {
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty()) return std::nullopt;
        // The save dialog asks before it creates a file, as it asks before it replaces one; a
        // "No" takes the operator back to the dialog with the name still in it.
        if (kind_ == Kind::kSave && !QFileInfo::exists(chosen.front()) &&
            QMessageBox::question(
                &dialog, dialog.windowTitle(), FromUtf8(texts::kCreatePrompt).arg(chosen.front()),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes) {
            dialog.selectFile(chosen.front());
            continue;
        }
        last_name_ = chosen.front();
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

}  // namespace ovistat::ui
