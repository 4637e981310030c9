// The general number form and the two-decimal form, with either separator.
#include "schedule/number_form.h"

#include <gtest/gtest.h>

#include <limits>
#include <string_view>

namespace ovistat::schedule {
namespace {

struct FormCase {
    double value;
    std::string_view text;  // with a point; the comma cases follow from it
};

const FormCase kGeneral[] = {
    {0.0, "0"},
    {-0.0, "0"},
    {48, "48"},
    {90, "90"},
    {-90, "-90"},
    {2537 / 100.0, "25.37"},  // binary 25.370000000000001 prints as the operator typed it
    {2540 / 100.0, "25.4"},   // trailing zeros dropped
    {3705 / 100.0, "37.05"},
    {0.1 + 0.2, "0.3"},  // 15 significant digits absorb the binary error
    {2147483647 / 100.0, "21474836.47"},
    {-2147483648 / 100.0, "-21474836.48"},
    {2147483647, "2147483647"},
    {123456789012345, "123456789012345"},  // 15 digits still fixed
    {1.0 / 3, "0.333333333333333"},
    {0.00001, "0.00001"},
    {1e15, "1E+15"},  // beyond 15 digits: mantissa and exponent
    {-1.5e-7, "-1.5E-07"},
    {1e-300, "1E-300"},
    {std::numeric_limits<double>::infinity(), "INF"},
};

const FormCase kTwoDecimals[] = {
    {0.37, "0.37"},
    {0.004, "0.00"},
    {1.234, "1.20"},
    {12.34, "12.00"},
    {0.04, "0.04"},
    {0.1, "0.10"},
    {0.0, "0.00"},
    {-0.0, "0.00"},
    {2545 / 100.0 - 2500 / 100.0, "0.45"},
    {2615 / 100.0 - 2500 / 100.0, "1.20"},  // just below 1.15 in binary; half away from zero
    {2625 / 100.0 - 2500 / 100.0, "1.30"},
    {0.005, "0.01"},  // rounding at the second decimal, half away
    {0.0049, "0.00"},
    {0.00496, "0.00"},  // rounded once, not first to 0.0050
    {9.96, "10.00"},    // carry into a new digit
    {99.4, "99.00"},
    {-1.234, "-1.20"},
    {-0.001, "0.00"},   // no negative zero
    {99.5, "1.0E+02"},  // from here on: two significant digits, exponent
    {123.4, "1.2E+02"},
    {1250, "1.3E+03"},
    {-2147483647, "-2.1E+09"},
};

std::string WithComma(std::string_view text) {
    std::string s(text);
    for (char& c : s) {
        if (c == '.') c = ',';
    }
    return s;
}

TEST(NumberForm, GeneralForm) {
    for (const FormCase& c : kGeneral) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(FormatGeneral(c.value, '.'), c.text);
        EXPECT_EQ(FormatGeneral(c.value, ','), WithComma(c.text));
    }
}

TEST(NumberForm, TwoDecimalForm) {
    for (const FormCase& c : kTwoDecimals) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(FormatTwoDecimals(c.value, '.'), c.text);
        EXPECT_EQ(FormatTwoDecimals(c.value, ','), WithComma(c.text));
    }
}

// Every hundredth a reading can show comes back as its own text: the form must not depend on
// how close the binary value happens to lie.
TEST(NumberForm, EveryHundredthPrintsExactly) {
    for (int hundredths = -20000; hundredths <= 20000; ++hundredths) {
        std::string expected = std::to_string(std::abs(hundredths) / 100);
        const int cents = std::abs(hundredths) % 100;
        if (cents != 0) {
            expected += ',';
            expected += static_cast<char>('0' + cents / 10);
            if (cents % 10 != 0) expected += static_cast<char>('0' + cents % 10);
        }
        if (hundredths < 0) expected.insert(0, "-");
        ASSERT_EQ(FormatGeneral(hundredths / 100.0, ','), expected) << hundredths;
    }
}

}  // namespace
}  // namespace ovistat::schedule
