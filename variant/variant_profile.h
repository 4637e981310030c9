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

// One control of the layout table, at its design place inside its parent. A zero width or
// height means the control's own preferred size.
struct Place {
    std::string_view name;    // the control's object name
    std::string_view parent;  // "Form1", "ts1", "ts2" or "pnl1"
    int x, y, width, height;
    unsigned anchors;
};

enum class StatusKind { kRichEdit, kMemo };

struct VariantProfile {
    const link::ProtocolProfile* protocol;

    int window_x, window_y, window_width, window_height;
    // The main program spreads its controls over the tabs "Таблиця" and "Графік"; the compact
    // one puts every control on the window itself.
    bool tabs;
    std::span<const Place> places;

    int grid_rows;  // visible rows of the schedule grid, header row included
    int day_rows;   // day numbers written by FormCreate
    std::array<int, 7> column_widths;
    int row_height;

    StatusKind status_kind;
    std::string_view status_name;        // "RichEdit1" or "memo1"
    std::string_view status_start_text;  // UTF-8, CR LF between lines

    int check_box_count;  // 7, or 10 with the three spare boxes
    bool check_box1_runs_form_create;
    bool focus_on_check_box1;
};

const VariantProfile& MainVariant();
const VariantProfile& CompactVariant();

// The entry of `profile.places` named `name`, or nullptr.
const Place* FindPlace(const VariantProfile& profile, std::string_view name);

}  // namespace ovistat::variant
