/*
 * Edits a status box's document by lines and gives its text back with the line breaks it came
 * with. Append splits incoming text into blocks and notes in each block's user state which break
 * ended it; HeldText reads those states to rebuild the text. ReplaceLine changes a line without
 * touching its break, and each append ends by trimming the oldest lines once the limit is passed.
 * CurrentDocument writes waiting lines into the box before handing out its document.
 */
#include "ui/incubator/status_box.h"

#include <QAccessible>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "ui/kit/cp1251_text.h"

namespace ovistat::ui {
namespace status_lines {
namespace {

// A block's user state tells the break that ends it; the default (-1) is CR LF.
constexpr int kEndsInLf = 1;
constexpr int kEndsInCr = 2;

constexpr int kTrimmedLines = kMaxLines / 10;

// With 20001 blocks the excess is 1 + 2000 = 2001: blocks 4 to 2004 go and 18000 stay. Cutting
// below the limit keeps the next appends from trimming again each time.
void TrimOldestAppended(QTextDocument& document) {
    if (document.blockCount() <= kMaxLines) return;
    const int excess = document.blockCount() - kMaxLines + kTrimmedLines;
    QTextCursor cursor(document.findBlockByNumber(kKeptHeadLines));
    cursor.setPosition(document.findBlockByNumber(kKeptHeadLines + excess).position(),
                       QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

}  // namespace

void Reset(QTextDocument& document, const QString& text) {
    // The live status lines are rewritten for every byte, for days: an undo history would grow
    // without bound.
    document.setUndoRedoEnabled(false);
    document.clear();
    Append(document, text);
}

// The text must hold no line feed: insertText would start a new block there and shift the numbers
// of the lines below. False tells the caller that nothing needs repainting.
bool ReplaceLine(QTextDocument& document, int line, const QString& text) {
    QTextBlock block = document.findBlockByNumber(line);
    if (!block.isValid() || block.text() == text) return false;
    QTextCursor cursor(block);
    // Inside an edit block the cursor does not lay the line out to learn where its X went;
    // the document lays it out once, for the repaint.
    cursor.beginEditBlock();
    // A block's length counts its separator, so one less selects the text alone and the line keeps
    // its break.
    cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    cursor.endEditBlock();
    return true;
}

// Text before the first break continues the document's last line. "a\r\nb\rc" gives a line with
// the default state, one ending in CR, and an open "c". A CR LF split over two calls shows an
// extra empty line, yet HeldText still returns CR LF.
void Append(QTextDocument& document, const QString& text) {
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') continue;
        cursor.insertText(text.mid(start, i - start));
        int ends_in = -1;
        if (c == u'\n') {
            ends_in = kEndsInLf;
        } else if (i + 1 < text.size() && text[i + 1] == u'\n') {
            ++i;
        } else {
            ends_in = kEndsInCr;
        }
        cursor.insertBlock();
        // The state belongs to the line just ended, which is the block before the cursor now.
        cursor.block().previous().setUserState(ends_in);
        cursor.block().setUserState(-1);
        start = i + 1;
    }
    cursor.insertText(text.mid(start));
    cursor.endEditBlock();
    TrimOldestAppended(document);
}

QString HeldText(const QTextDocument& document) {
    QString out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        out += block.text();
        // The last block has no break after it; adding one would return more than was appended.
        if (!block.next().isValid()) break;
        switch (block.userState()) {
            case kEndsInLf:
                out += u'\n';
                break;
            case kEndsInCr:
                out += u'\r';
                break;
            default:
                out += QStringLiteral("\r\n");
        }
    }
    return out;
}

}  // namespace status_lines

namespace {

class ActivationWatch final : public QAccessible::ActivationObserver {
public:
    ActivationWatch() { QAccessible::installActivationObserver(this); }
    ~ActivationWatch() override { QAccessible::removeActivationObserver(this); }
    void accessibilityActiveChanged(bool active) override { active_ = active; }
    bool Active() const { return active_; }

private:
    bool active_ = false;
};

}  // namespace

bool AssistiveTechnologyListens() {
    static const ActivationWatch watch;
    return watch.Active() || QAccessible::isActive();
}

QTextDocument* CurrentDocument(QWidget* box) {
    // The box reaches its waiting lines through a second base class that is no QObject, hence
    // dynamic_cast. A null box passes through all the casts and yields null.
    if (auto* pending = dynamic_cast<PendingStatusLines*>(box)) pending->Flush();
    if (auto* rich = qobject_cast<QTextEdit*>(box)) return rich->document();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) return plain->document();
    return nullptr;
}

}  // namespace ovistat::ui
