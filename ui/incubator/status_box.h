// The status box: RichEdit1 in the main program, memo1 in the compact one. The window replaces
// its lines and appends to it as the engine reports them; the operator may edit it too. A line is a
// paragraph of the document: CR LF, a lone LF and a lone CR each end one, so every entry of the
// compact code listing (each followed by a lone CR) shows on a line of its own. The break each line
// arrived with is remembered, so the text held is what was appended. The lines the engine replaces
// reach the document at the next repaint tick or when something reads it (PendingStatusLines).
// Children of the window, UI thread.
#pragma once

#include <QEvent>
#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ui/kit/cp1251_text.h"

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
// Whether the line's text changed (a line that does not exist, or says the same, stays).
bool ReplaceLine(QTextDocument& document, int line, const QString& text);
void Append(QTextDocument& document, const QString& text);
// The whole text with each line's own break; a line typed by the operator ends in CR LF, as the
// platform's edit boxes end theirs.
QString HeldText(const QTextDocument& document);
}  // namespace status_lines

// What the window writes into either box: the live status lines, and the code listing.
class StatusBox {
public:
    virtual ~StatusBox() = default;
    // Replaces line `line` when the box has it; otherwise nothing, and no line is added.
    virtual void ReplaceLine(int line, std::string_view text) = 0;
    // Appends to the box's whole text.
    virtual void AppendText(std::string_view text) = 0;
};

// The engine rewrites the status lines for every receive event, and a document lays out and
// shapes a line each time its text changes; at the line rate that was most of the
// window's work, for a box the operator reads a few times a second at most. So the lines it
// replaced wait here, newest text per line, and go into the document together: at the box's
// next repaint tick, before any append (which must come after them), before the text is read
// (HeldText, CurrentDocument), before the operator's keys, clicks or menu reach the box, and at
// the end of every receive event while an assistive technology listens (it is told of each
// change as it happens, and reads the box through the document).
class PendingStatusLines {
public:
    virtual ~PendingStatusLines() = default;
    // The end of a receive event: the lines as it leaves them are final.
    virtual void ApplyPending() = 0;
    // Writes the lines that wait into the document now (the box still repaints at its tick).
    virtual void Flush() = 0;

protected:
    void Hold(int line, std::string_view text) {
        for (auto& [held, bytes] : pending_) {
            if (held != line) continue;
            bytes.assign(text);
            return;
        }
        pending_.emplace_back(line, std::string(text));
    }
    std::vector<std::pair<int, std::string>> pending_;
};

// Whether an assistive technology listens: the platform says so, and so does any activation
// since the first box was made.
bool AssistiveTechnologyListens();

// The box shows the engine's lines at most this often. The operator's typing repaints as it
// always did.
inline constexpr int kStatusRepaintIntervalMs = 200;

// The box over either edit widget: QTextEdit for the rich edit, QPlainTextEdit for the memo.
// One paragraph shows as one line, so the line numbers the engine writes to are the ones the
// operator sees. Found by its object name as the edit widget it is.
template <class Edit>
class StatusBoxOver final : public Edit, public StatusBox, public PendingStatusLines {
public:
    StatusBoxOver(QWidget* parent, const QString& start_text) : Edit(parent) {
        if constexpr (std::is_same_v<Edit, QTextEdit>) this->setAcceptRichText(false);
        // Digits, Latin and Cyrillic need no shaping, and a line laid out for every change of
        // a reading is cheaper without it; the glyphs are the same.
        QFont plain = this->font();
        plain.setStyleStrategy(QFont::PreferNoShaping);
        this->setFont(plain);
        this->setLineWrapMode(Edit::NoWrap);
        status_lines::Reset(*this->document(), start_text);
        // Filling the document carried the view's cursor to its end, and the view keeps its
        // cursor in sight: the first status lines would scroll out of the box.
        this->moveCursor(QTextCursor::Start);
        AssistiveTechnologyListens();  // from here on it follows the activation
        repaint_timer_.setSingleShot(true);
        repaint_timer_.setInterval(kStatusRepaintIntervalMs);
        QObject::connect(&repaint_timer_, &QTimer::timeout, this, [this] {
            Write();
            if (std::exchange(unpainted_, false)) this->viewport()->update();
        });
    }
    void ReplaceLine(int line, std::string_view text) override {
        Hold(line, text);
        if (!repaint_timer_.isActive()) repaint_timer_.start();
    }
    void AppendText(std::string_view text) override {
        Flush();
        status_lines::Append(*this->document(), FromCp1251(text));
    }
    void ApplyPending() override {
        if (AssistiveTechnologyListens()) Flush();
    }
    void Flush() override {
        Write();
        if (unpainted_ && !repaint_timer_.isActive()) repaint_timer_.start();
    }
    QString HeldText() const {
        const_cast<StatusBoxOver*>(this)->Flush();
        return status_lines::HeldText(*this->document());
    }

protected:
    // What the operator does reaches the text as the engine left it.
    bool event(QEvent* event) override {
        if (TouchesText(event->type())) Flush();
        return Edit::event(event);
    }
    bool viewportEvent(QEvent* event) override {
        if (TouchesText(event->type())) Flush();
        return Edit::viewportEvent(event);
    }

private:
    static bool TouchesText(QEvent::Type type) {
        switch (type) {
            case QEvent::KeyPress:
            case QEvent::ShortcutOverride:
            case QEvent::InputMethod:
            case QEvent::InputMethodQuery:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::ContextMenu:
            case QEvent::FocusIn:
            case QEvent::DragEnter:
            case QEvent::Drop:
                return true;
            default:
                return false;
        }
    }
    // The lines that wait, into the document; they repaint with the timer's next tick.
    void Write() {
        if (pending_.empty()) return;
        // The document asks the view to repaint the changed lines while they change; the view
        // takes no update requests meanwhile.
        QWidget* view = this->viewport();
        const bool was_disabled = view->testAttribute(Qt::WA_UpdatesDisabled);
        view->setAttribute(Qt::WA_UpdatesDisabled, true);
        bool changed = false;
        for (const auto& [line, bytes] : pending_)
            changed |= status_lines::ReplaceLine(*this->document(), line, FromCp1251(bytes));
        view->setAttribute(Qt::WA_UpdatesDisabled, was_disabled);
        pending_.clear();
        unpainted_ = unpainted_ || changed;
    }

    QTimer repaint_timer_;
    bool unpainted_ = false;  // lines changed since the box last repainted them
};

using StatusRichEdit = StatusBoxOver<QTextEdit>;   // RichEdit1
using StatusMemo = StatusBoxOver<QPlainTextEdit>;  // memo1

// The document of a status box with every line the engine wrote (those waiting go in first);
// for another edit widget simply its document, and nothing for any other widget.
QTextDocument* CurrentDocument(QWidget* box);

}  // namespace ovistat::ui
