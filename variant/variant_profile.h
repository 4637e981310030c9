// What the main program and the compact variant differ in, as plain data: the protocol profile
// the engine reads, and the window's layout table with the few behaviours that differ. One
// profile per program, picked by its main(); constant and shared for the whole run.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "link/protocol_profile.h"

namespace ovistat::variant {

// Which edges of its parent a control keeps its distance to when the parent grows. Left and
// right together stretch it; right alone moves it along (likewise top and bottom).
enum Anchor : unsigned { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8 };
inline constexpr unsigned kTopLeft = kLeft | kTop;
inline constexpr unsigned kAllSides = kLeft | kTop | kRight | kBottom;

// What a control of the layout table is. Buttons and check boxes are numbered by their names
// (Button1 to Button9, CheckBox1 to CheckBox10), as the window's handlers have always been.
enum class ControlKind {
    kComboBox,  // the port selector
    kButton,
    kCheckBox,     // a series' box
    kLabel,        // the connection state
    kPageControl,  // the tabs "Таблиця" and "Графік", with their pages ts1 and ts2
    kPanel,
    kGauge,
    kGrid,
    kChart,
    kRichEdit,  // the status box of the main program
    kMemo,      // the status box of the compact one
    kStatusArea,
};

// One control of the layout table, at its design place inside its parent. A zero width or
// height means the control's own preferred size.
struct Place {
    std::string_view name;  // the control's object name
    ControlKind kind;
    std::string_view parent;  // "Form1", "ts1", "ts2" or "pnl1"
    int x, y, width, height;
    unsigned anchors;
};

struct VariantProfile {
    const link::ProtocolProfile* protocol;

    int window_x, window_y, window_width, window_height;
    // The main program spreads its controls over the tabs "Таблиця" and "Графік" (a page control
    // in its table); the compact one puts every control on the window itself.
    std::span<const Place> places;

    int grid_rows;  // visible rows of the schedule grid, header row included
    int day_rows;   // day numbers written by FormCreate
    std::array<int, 7> column_widths;
    int row_height;

    std::string_view status_start_text;  // UTF-8, CR LF between lines

    int check_box_count;  // 7, or 10 with the three spare boxes
    bool check_box1_runs_form_create;
    bool focus_on_check_box1;

    // The program's name for its settings file.
    std::string_view program_name;
    // Where the alarm parts go, in the window itself: the control that opens the alarm settings,
    // and the banner (its height follows its lines).
    Place alarm_button;
    Place alarm_banner;
    bool alarm_banner_stacked;  // its button under its lines (a narrow, tall place)
    int alarm_banner_lines;     // alarms it names before it sums up the rest
};

const VariantProfile& MainVariant();
const VariantProfile& CompactVariant();

}  // namespace ovistat::variant
