// The status box: RichEdit1 in the main program, memo1 in the compact one. The engine replaces
// its lines and appends to it; the operator may edit it too. A line is a paragraph of the
// document: CR LF, a lone LF and a lone CR each end one, so every entry of the compact code
// listing (each followed by a lone CR) shows on a line of its own. The break each line arrived
// with is remembered, so the text held is what was appended. Children of the window, UI thread.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QTextEdit>
#include <string_view>

#include "link/engine_ports.h"

class QTextDocument;

namespace ovistat::ui {

// The operations on the document both boxes share.
namespace status_lines {
// Appends are bounded. After a code listing the compact program lists again in every receive
// event until a command is sent, 256 lines a time: left like that for days, the box would take
// all memory and every append would get slower. The first lines, where the status lines are
// written, stay; the oldest appended lines after them go, a tenth of the limit at a time.
inline constexpr int kKeptHeadLines = 4;
inline constexpr int kMaxLines = 20000;
void Reset(QTextDocument& document, const QString& text);
void ReplaceLine(QTextDocument& document, int line, const QString& text);
void Append(QTextDocument& document, const QString& text);
// The whole text with each line's own break; a line typed by the operator ends in CR LF, as the
// platform's edit boxes end theirs.
QString HeldText(const QTextDocument& document);
}  // namespace status_lines

class StatusRichEdit : public QTextEdit, public link::StatusBox {
    Q_OBJECT
public:
    StatusRichEdit(QWidget* parent, const QString& start_text);
    void ReplaceLine(int line, std::string_view text) override;
    void AppendText(std::string_view text) override;
    QString HeldText() const;
};

class StatusMemo : public QPlainTextEdit, public link::StatusBox {
    Q_OBJECT
public:
    StatusMemo(QWidget* parent, const QString& start_text);
    void ReplaceLine(int line, std::string_view text) override;
    void AppendText(std::string_view text) override;
    QString HeldText() const;
};

}  // namespace ovistat::ui
