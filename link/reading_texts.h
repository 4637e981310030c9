// The texts of the live readings while their digits are being collected: one small fixed buffer
// per reading index 0 to 260, so the receive path never allocates. Part of the receive engine's
// state: UI thread only, owned by the live-readings mode for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace ovistat::link {

class ReadingTexts {
public:
    // Indices past this have no text: their bytes are dropped.
    static constexpr int kLastIndex = 260;
    // Longer than any 32-bit integer behind the leading "0"; a text that would grow past it can
    // no longer be read as one, so it is only marked overlong instead of growing without bound.
    static constexpr int kCapacity = 62;

    void Append(int index, char byte) {
        if (index < 0 || index > kLastIndex) return;
        Text& text = texts_[static_cast<std::size_t>(index)];
        if (text.length < kCapacity) {
            text.bytes[text.length++] = byte;
        } else {
            text.overlong = true;
        }
    }
    void Reset(int index) {
        if (index < 0 || index > kLastIndex) return;
        texts_[static_cast<std::size_t>(index)] = Text{};
    }
    // Empty for an index without a text.
    std::string_view Get(int index) const {
        if (index < 0 || index > kLastIndex) return {};
        const Text& text = texts_[static_cast<std::size_t>(index)];
        return {text.bytes.data(), text.length};
    }
    bool Overlong(int index) const {
        return index >= 0 && index <= kLastIndex &&
               texts_[static_cast<std::size_t>(index)].overlong;
    }

private:
    // Every text starts as "0", so an empty field reads 0 in the first message as in any other.
    struct Text {
        std::uint8_t length = 1;
        bool overlong = false;
        std::array<char, kCapacity> bytes{'0'};
    };
    std::array<Text, kLastIndex + 1> texts_;
};

}  // namespace ovistat::link
