#include "schedule/number_form.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace ovistat::schedule {
namespace {

constexpr int kGeneralDigits = 15;

// |value| rounded to 15 significant digits: value = d0.d1d2... x 10^exponent. This is the decimal
// number the operator reads, and both forms round from it rather than from the binary value.
struct Decimal {
    std::string digits;  // exactly 15
    int exponent = 0;
};

Decimal Decompose(double value) {
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, std::fabs(value),
                                      std::chars_format::scientific, kGeneralDigits - 1);
    const std::string_view text(buf, static_cast<std::size_t>(result.ptr - buf));
    Decimal d;
    d.digits.reserve(kGeneralDigits);
    std::size_t pos = 0;
    for (; pos < text.size() && text[pos] != 'e'; ++pos) {
        if (text[pos] != '.') d.digits += text[pos];
    }
    std::string_view exponent = text.substr(pos + 1);
    if (!exponent.empty() && exponent.front() == '+') exponent.remove_prefix(1);
    std::from_chars(exponent.data(), exponent.data() + exponent.size(), d.exponent);
    return d;
}

std::string NonFinite(double value) {
    if (std::isnan(value)) return "NAN";
    return value < 0 ? "-INF" : "INF";
}

void AppendExponent(std::string& out, int exponent) {
    out += 'E';
    out += exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
}

}  // namespace

// Past 15 digits before the point or four zeros after it, fixed notation would show padding zeros
// rather than significant digits, so the exponent takes over there.
std::string FormatGeneral(double value, char separator) {
    if (!std::isfinite(value)) return NonFinite(value);
    if (value == 0) return "0";  // negative zero too

    Decimal d = Decompose(value);
    while (d.digits.size() > 1 && d.digits.back() == '0')
        d.digits.pop_back();
    const int count = static_cast<int>(d.digits.size());

    std::string out = value < 0 ? "-" : "";
    if (d.exponent >= 15 || d.exponent < -5) {
        out += d.digits[0];
        if (count > 1) {
            out += separator;
            out.append(d.digits, 1);
        }
        AppendExponent(out, d.exponent);
    } else if (d.exponent >= 0) {
        const int whole = d.exponent + 1;
        if (count <= whole) {
            out += d.digits;
            out.append(static_cast<std::size_t>(whole - count), '0');
        } else {
            out.append(d.digits, 0, static_cast<std::size_t>(whole));
            out += separator;
            out.append(d.digits, static_cast<std::size_t>(whole));
        }
    } else {
        out += '0';
        out += separator;
        out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
        out += d.digits;
    }
    return out;
}

// One rounding at the coarser of the two limits, not one after the other: 0.00496 would otherwise
// become 0.0050 first and then 0.01. Half away from zero, because the operator reads the decimal
// text and expects 1.15 to round up whatever its binary value is.
std::string FormatTwoDecimals(double value, char separator) {
    if (!std::isfinite(value)) return NonFinite(value);
    std::string zero = "0";
    zero += separator;
    zero += "00";
    if (value == 0) return zero;

    const Decimal d = Decompose(value);
    int exponent = d.exponent;
    const int last = std::max(exponent - 1, -2);  // power of ten of the last digit kept
    const int kept = exponent - last + 1;         // digits kept, at most 2
    if (kept < 0) return zero;

    std::int64_t digits = 0;
    for (int i = 0; i < kept; ++i)
        digits = digits * 10 + (d.digits[i] - '0');
    if (d.digits[static_cast<std::size_t>(kept)] >= '5') {
        ++digits;
        if (digits == (kept == 2 ? 100 : 10)) ++exponent;  // 99 -> 100, 9 -> 10
    }
    if (digits == 0) return zero;

    std::string out = value < 0 ? "-" : "";
    if (exponent >= 2) {
        const std::string mantissa = std::to_string(digits);  // "10" after a carry from "99"
        out += mantissa[0];
        out += separator;
        out += mantissa[1];
        AppendExponent(out, exponent);
        return out;
    }
    std::int64_t hundredths = digits;
    for (int p = last; p > -2; --p)
        hundredths *= 10;
    out += std::to_string(hundredths / 100);
    out += separator;
    const auto cents = static_cast<int>(hundredths % 100);
    out += static_cast<char>('0' + cents / 10);
    out += static_cast<char>('0' + cents % 10);
    return out;
}

}  // namespace ovistat::schedule
