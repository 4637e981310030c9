/*
 * Orders names by folded characters first and by raw bytes only on a tie, which keeps the
 * comparison a strict weak ordering, as std::sort requires.
 */
#include "serial/port_name_order.h"

#include <algorithm>

namespace ovistat::serial {

namespace {

// Folds ASCII letters only, so the order does not vary with the locale.
char Folded(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool PortNameLess(std::string_view a, std::string_view b) {
    const auto folded_less = [](char x, char y) { return Folded(x) < Folded(y); };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), folded_less)) {
        return true;
    }
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), folded_less)) {
        return false;
    }
    // Reached only when the names fold alike: "COM1" then precedes "com1".
    return a < b;
}

void SortPortNames(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return PortNameLess(a, b); });
}

}  // namespace ovistat::serial
