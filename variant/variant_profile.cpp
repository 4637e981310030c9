#include "variant/variant_profile.h"

namespace ovistat::variant {
namespace {

// The window's own places. Two departures from the design, both so nothing is cut off: the page
// control ends above the status area instead of running past the window's bottom (its pages are
// clipped to fit, see the window's layout), and "StatusArea" is ours, for receive errors.
constexpr Place kMainPlaces[] = {
    {"ComboBox1", ControlKind::kComboBox, "Form1", 72, 0, 57, 0, kTopLeft},
    {"Button1", ControlKind::kButton, "Form1", 136, 0, 55, 25, kTopLeft},
    {"Button2", ControlKind::kButton, "Form1", 200, 0, 63, 25, kTopLeft},
    {"Label1", ControlKind::kLabel, "Form1", 273, 0, 0, 0, kTopLeft},
    {"pgc1", ControlKind::kPageControl, "Form1", 4, 32, 825, 544, kAllSides},
    {"StatusArea", ControlKind::kStatusArea, "Form1", 0, 578, 853, 20, kLeft | kRight | kBottom},

    {"Gauge1", ControlKind::kGauge, "ts1", 5, 0, 692, 25, kLeft | kTop | kRight},
    {"Button4", ControlKind::kButton, "ts1", 725, 0, 75, 25, kTop | kRight},
    {"Button3", ControlKind::kButton, "ts1", 725, 32, 75, 25, kTop | kRight},
    {"Button8", ControlKind::kButton, "ts1", 725, 64, 75, 25, kTop | kRight},
    {"Button9", ControlKind::kButton, "ts1", 725, 96, 75, 25, kTop | kRight},
    {"pnl1", ControlKind::kPanel, "ts1", 8, 36, 689, 605, kAllSides},
    {"strngrd1", ControlKind::kGrid, "pnl1", 1, 0, 680, 601, kAllSides},

    // The buttons lie over the chart's lower right corner, as designed; they are raised above it.
    {"cht1", ControlKind::kChart, "ts2", -14, -8, 687, 305, kAllSides},
    {"Button7", ControlKind::kButton, "ts2", 576, 192, 97, 25, kRight | kBottom},
    {"Button5", ControlKind::kButton, "ts2", 576, 222, 97, 19, kRight | kBottom},
    {"Button6", ControlKind::kButton, "ts2", 576, 254, 97, 19, kRight | kBottom},
    {"CheckBox1", ControlKind::kCheckBox, "ts2", 700, 16, 97, 17, kTop | kRight},
    {"CheckBox2", ControlKind::kCheckBox, "ts2", 700, 40, 97, 17, kTop | kRight},
    {"CheckBox3", ControlKind::kCheckBox, "ts2", 700, 64, 97, 17, kTop | kRight},
    {"CheckBox4", ControlKind::kCheckBox, "ts2", 700, 96, 97, 17, kTop | kRight},
    {"CheckBox5", ControlKind::kCheckBox, "ts2", 700, 128, 97, 17, kTop | kRight},
    {"CheckBox6", ControlKind::kCheckBox, "ts2", 700, 152, 97, 17, kTop | kRight},
    {"CheckBox7", ControlKind::kCheckBox, "ts2", 700, 176, 97, 17, kTop | kRight},
    {"RichEdit1", ControlKind::kRichEdit, "ts2", 130, 308, 375, 105, kLeft | kBottom},
};

// Everything on the window; the grid grows downwards, the chart into the space right and below.
constexpr Place kCompactPlaces[] = {
    {"Gauge1", ControlKind::kGauge, "Form1", 8, 0, 449, 25, kTopLeft},
    {"Button4", ControlKind::kButton, "Form1", 600, 0, 75, 25, kTopLeft},
    {"Button3", ControlKind::kButton, "Form1", 680, 0, 75, 25, kTopLeft},
    {"Button8", ControlKind::kButton, "Form1", 768, 0, 75, 25, kTopLeft},
    {"Button9", ControlKind::kButton, "Form1", 848, 0, 75, 25, kTopLeft},
    {"ComboBox1", ControlKind::kComboBox, "Form1", 928, 0, 73, 0, kTopLeft},
    {"Label1", ControlKind::kLabel, "Form1", 1009, 0, 0, 0, kTopLeft},
    {"Button1", ControlKind::kButton, "Form1", 1048, 0, 75, 25, kTopLeft},
    {"Button2", ControlKind::kButton, "Form1", 1128, 0, 75, 25, kTopLeft},
    {"pnl1", ControlKind::kPanel, "Form1", 8, 32, 649, 537, kLeft | kTop | kBottom},
    {"strngrd1", ControlKind::kGrid, "pnl1", 1, 8, 648, 521, kAllSides},
    {"CheckBox1", ControlKind::kCheckBox, "Form1", 664, 40, 97, 17, kTopLeft},
    {"CheckBox2", ControlKind::kCheckBox, "Form1", 664, 72, 97, 17, kTopLeft},
    {"CheckBox3", ControlKind::kCheckBox, "Form1", 664, 104, 97, 17, kTopLeft},
    {"CheckBox4", ControlKind::kCheckBox, "Form1", 664, 136, 97, 17, kTopLeft},
    {"CheckBox5", ControlKind::kCheckBox, "Form1", 664, 168, 97, 17, kTopLeft},
    {"CheckBox6", ControlKind::kCheckBox, "Form1", 664, 200, 97, 17, kTopLeft},
    {"CheckBox7", ControlKind::kCheckBox, "Form1", 664, 232, 97, 17, kTopLeft},
    {"CheckBox8", ControlKind::kCheckBox, "Form1", 664, 264, 97, 17, kTopLeft},
    {"CheckBox9", ControlKind::kCheckBox, "Form1", 664, 296, 97, 17, kTopLeft},
    {"CheckBox10", ControlKind::kCheckBox, "Form1", 664, 328, 97, 17, kTopLeft},
    {"cht1", ControlKind::kChart, "Form1", 776, 32, 417, 250, kAllSides},
    {"Button5", ControlKind::kButton, "Form1", 840, 288, 73, 25, kLeft | kBottom},
    {"Button6", ControlKind::kButton, "Form1", 920, 288, 75, 25, kLeft | kBottom},
    {"Button7", ControlKind::kButton, "Form1", 1000, 288, 97, 25, kLeft | kBottom},
    {"memo1", ControlKind::kMemo, "Form1", 776, 312, 425, 73, kLeft | kRight | kBottom},
    {"StatusArea", ControlKind::kStatusArea, "Form1", 0, 602, 1231, 20, kLeft | kRight | kBottom},
};

}  // namespace

const VariantProfile& MainVariant() {
    static const VariantProfile profile{
        .protocol = &link::MainProtocol(),
        .window_x = 471,
        .window_y = 192,
        .window_width = 853,
        .window_height = 598,
        .places = kMainPlaces,
        .grid_rows = 32,
        .day_rows = 31,
        .column_widths = {30, 68, 64, 47, 110, 154, 154},
        .row_height = 24,
        .status_start_text = "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n",  // nine empty lines
        .check_box_count = 7,
        .check_box1_runs_form_create = false,
        .focus_on_check_box1 = false,
        .program_name = "ovistat",
        // The top row is free left of the port selector and right of the status label; a
        // banner of several lines hangs over the empty end of the tab bar.
        .alarm_button = {"AlarmSettingsButton", ControlKind::kButton, "Form1", 4, 0, 64, 25,
                         kTopLeft},
        .alarm_banner = {"AlarmBanner", ControlKind::kPanel, "Form1", 316, 2, 533, 0,
                         kLeft | kTop | kRight},
        .alarm_banner_stacked = false,
        .alarm_banner_lines = 3,
    };
    return profile;
}

const VariantProfile& CompactVariant() {
    static const VariantProfile profile{
        .protocol = &link::CompactProtocol(),
        .window_x = 211,
        .window_y = 217,
        .window_width = 1231,
        .window_height = 622,
        .places = kCompactPlaces,
        .grid_rows = 25,
        .day_rows = 24,
        .column_widths = {64, 74, 64, 66, 98, 124, 126},
        .row_height = 24,
        .status_start_text = "memo1\r\n",  // "memo1", then an empty line
        .check_box_count = 10,
        .check_box1_runs_form_create = true,
        .focus_on_check_box1 = true,
        .program_name = "ovistat-compact",
        // Between the gauge and the read button; the banner under the memo, moving with it.
        .alarm_button = {"AlarmSettingsButton", ControlKind::kButton, "Form1", 466, 0, 120, 25,
                         kTopLeft},
        .alarm_banner = {"AlarmBanner", ControlKind::kPanel, "Form1", 776, 392, 425, 0,
                         kLeft | kRight | kBottom},
        .alarm_banner_stacked = true,
        .alarm_banner_lines = 8,
    };
    return profile;
}

}  // namespace ovistat::variant
