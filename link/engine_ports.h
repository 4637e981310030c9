// What the receive engine and the commands touch of the window, as small interfaces. The window
// implements them with widgets, the tests with plain recording structs. All on the UI thread.
// Texts handed across are 8-bit code page 1251 bytes, as the core holds them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

namespace ovistat::link {

// The progress gauge, range 0 to kMax.
class Gauge {
public:
    static constexpr int kMax = 1000;
    virtual ~Gauge() = default;
    // Clamps at kMax and repaints at once (the schedule write blocks the event loop).
    virtual void AddProgress(int delta) = 0;
    virtual void SetProgress(int value) = 0;
    virtual int Progress() const = 0;
};

// The chart's seven line series, numbered 1 to 7 as Series1 to Series7.
class SeriesSet {
public:
    virtual ~SeriesSet() = default;
    virtual void SetActive(int series, bool active) = 0;
    // Keeps X ascending: after the last point whose X is not greater.
    virtual void AddPoint(int series, std::int64_t x, double y) = 0;
    virtual void RemoveAllPoints(int series) = 0;
};

// The series check boxes, numbered 1 to 7.
class CheckBoxes {
public:
    virtual ~CheckBoxes() = default;
    virtual bool Checked(int box) const = 0;
};

// The status box (rich edit in the main program, memo in the compact one).
class StatusBox {
public:
    virtual ~StatusBox() = default;
    // Replaces line `line` when the box has it; otherwise nothing, and no line is added.
    virtual void ReplaceLine(int line, std::string_view text) = 0;
    // Appends to the box's whole text.
    virtual void AppendText(std::string_view text) = 0;
};

// The window's two control states and its status label.
class ControlStates {
public:
    virtual ~ControlStates() = default;
    virtual void ApplyConnected() = 0;
    virtual void ApplyDisconnected() = 0;
    virtual void SetStatusLabel(std::string_view text) = 0;
};

// Where an error that leaves the receive handler goes: a status area, never a modal box.
class ErrorReport {
public:
    virtual ~ErrorReport() = default;
    virtual void ReportReceiveError(std::string_view message_utf8) = 0;
};

}  // namespace ovistat::link
