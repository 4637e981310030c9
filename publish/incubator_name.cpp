/*
 * Decodes UTF-8 by hand and judges names one code point at a time. CheckIncubatorName and
 * ValidUtf8 both walk the text with NextCodePoint, which moves the index past each good sequence
 * and returns nothing for a bad one. The name check stops at the first fault it meets, so a name
 * with several faults reports just one.
 */
#include "publish/incubator_name.h"

#include <cstdint>
#include <optional>

namespace ovistat::publish {

namespace {

// The code point starting at text[i] (advancing i), or nullopt for a malformed sequence.
std::optional<std::uint32_t> NextCodePoint(std::string_view text, std::size_t& i) {
    // Example: the bytes D1 97 give 0x11 from the lead byte, then (0x11 << 6) | 0x17 = 0x457.
    const auto c = static_cast<unsigned char>(text[i]);
    int follow = 0;
    std::uint32_t code = 0;
    if (c < 0x80) {
        ++i;
        return c;
    } else if ((c & 0xE0) == 0xC0) {
        follow = 1;
        code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        follow = 2;
        code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        follow = 3;
        code = c & 0x07;
    } else {
        return std::nullopt;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + static_cast<std::size_t>(follow) >= text.size()) return std::nullopt;
    for (int k = 1; k <= follow; ++k) {
        const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        code = (code << 6) | (next & 0x3F);
    }
    // Smallest code point that needs each length, indexed by follow. It refuses overlong forms: C0
    // AF would otherwise decode to 0x2F, a '/'.
    constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (code < kLeast[follow] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    i += static_cast<std::size_t>(follow) + 1;
    return code;
}

bool IsControl(std::uint32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

// Characters that draw nothing or reorder what follows: the bidirectional marks, embeddings,
// overrides and isolates, the zero-width ones, separators of lines and paragraphs, the byte-order
// mark, interlinear annotation and the noncharacters.
bool IsInvisible(std::uint32_t code) {
    // The 0xFFFE mask catches the last two code points of every plane, e.g. 0x1FFFF & 0xFFFE =
    // 0xFFFE.
    return code == 0x00AD || code == 0x034F || code == 0x061C || code == 0x115F || code == 0x1160 ||
           code == 0x180E || (code >= 0x200B && code <= 0x200F) ||
           (code >= 0x2028 && code <= 0x202E) || (code >= 0x2060 && code <= 0x206F) ||
           code == 0x3164 || (code >= 0xFE00 && code <= 0xFE0F) || code == 0xFEFF ||
           (code >= 0xFFF0 && code <= 0xFFFB) || (code & 0xFFFE) == 0xFFFE ||
           (code >= 0xFDD0 && code <= 0xFDEF) || (code >= 0xE0000 && code <= 0xE0FFF);
}

}  // namespace

bool ValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();)
        if (!NextCodePoint(text, i)) return false;
    return true;
}

NameFault CheckIncubatorName(std::string_view name) {
    if (name.empty()) return NameFault::kEmpty;
    // Bytes, not letters: 64 bytes hold 32 two-byte Cyrillic letters.
    if (name.size() > kMaxNameBytes) return NameFault::kTooLong;
    for (std::size_t i = 0; i < name.size();) {
        const auto code = NextCodePoint(name, i);
        if (!code) return NameFault::kNotUtf8;
        if (IsControl(*code)) return NameFault::kControl;
        if (IsInvisible(*code)) return NameFault::kInvisible;
        if (*code == '/' || *code == '+' || *code == '#') return NameFault::kTopicChar;
    }
    // front() and back() need the empty check above. Spaces inside the name pass.
    if (name.front() == ' ' || name.back() == ' ') return NameFault::kOuterSpace;
    return NameFault::kNone;
}

}  // namespace ovistat::publish
