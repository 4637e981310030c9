// The default error display: where an error that leaves a button handler or FormCreate ends up.
// The real one is a message box; tests put one of their own in its place. Owned by the window,
// UI thread.
#pragma once

#include <QString>

class QWidget;

namespace ovistat::ui {

class ErrorDisplay {
public:
    virtual ~ErrorDisplay() = default;
    // `text` is final: the full stop is already added.
    virtual void Show(const QString& text) = 0;
};

// A modal box captioned with the application title, error icon, OK.
class MessageBoxErrorDisplay : public ErrorDisplay {
public:
    explicit MessageBoxErrorDisplay(QWidget* parent) : parent_(parent) {}
    void Show(const QString& text) override;

private:
    QWidget* parent_;
};

// The message as the operator reads it: a full stop is added when its last character sorts after
// "." (so after a letter, not after ")").
QString WithFullStop(const QString& message);

}  // namespace ovistat::ui
