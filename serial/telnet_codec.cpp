/*
 * Speaks the client side of Telnet with the COM port option, asking the far end for a 9600 baud,
 * 8N1 line without flow control. Greeting, Escape and Purge build bytes to send and touch no
 * parser state; Feed takes received bytes, returns the plain data among them and appends any
 * negotiation answers to replies, which the caller has to send. Feed passes option verbs to
 * Negotiate and finished COM port blocks to Subnegotiation, which record the outcome in
 * confirmed_, refused_ and purges_. The greeting must go out on the connection, since Feed takes
 * its offers as already made.
 */
#include "serial/telnet_codec.h"

namespace ovistat::serial {

namespace {

constexpr std::uint8_t kSe = 240;
constexpr std::uint8_t kSb = 250;
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kWont = 252;
constexpr std::uint8_t kDo = 253;
constexpr std::uint8_t kDont = 254;
constexpr std::uint8_t kIac = 255;

constexpr std::uint8_t kBinary = 0;
constexpr std::uint8_t kSuppressGoAhead = 3;
constexpr std::uint8_t kComPort = 44;

// The COM port option's requests; the server answers each with its number plus 100.
constexpr std::uint8_t kSetBaudRate = 1;
constexpr std::uint8_t kSetDataSize = 2;
constexpr std::uint8_t kSetParity = 3;
constexpr std::uint8_t kSetStopSize = 4;
constexpr std::uint8_t kSetControl = 5;
constexpr std::uint8_t kPurgeData = 12;
constexpr std::uint8_t kServerOffset = 100;

constexpr std::uint32_t kBaud = 9600;
constexpr std::uint8_t kDataBits = 8;
constexpr std::uint8_t kParityNone = 1;
constexpr std::uint8_t kOneStopBit = 1;
constexpr std::uint8_t kNoFlowControl = 1;

// Options accepted in both directions. The COM port option is left out because it is accepted only
// as something we do: a DO for it is agreed to, a WILL gets DONT.
bool Wanted(std::uint8_t option) {
    return option == kBinary || option == kSuppressGoAhead;
}

std::string Command(std::uint8_t verb, std::uint8_t option) {
    return {static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

// Frames a request as IAC SB 44 command value IAC SE. The value is escaped because a 0xFF inside
// it would otherwise read as the start of a command.
std::string ComPortRequest(std::uint8_t command, std::string_view value) {
    std::string out = {static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(kComPort),
                       static_cast<char>(command)};
    out += TelnetCodec::Escape(value);
    out += static_cast<char>(kIac);
    out += static_cast<char>(kSe);
    return out;
}

std::string OneByte(std::uint8_t value) {
    return std::string(1, static_cast<char>(value));
}

}  // namespace

std::string TelnetCodec::Greeting() {
    std::string out = Command(kWill, kComPort) + Command(kWill, kBinary) + Command(kDo, kBinary) +
                      Command(kWill, kSuppressGoAhead) + Command(kDo, kSuppressGoAhead);
    // The rate travels as four bytes, highest first: 9600 is 0x2580, so 00 00 25 80.
    const std::string baud = {
        static_cast<char>((kBaud >> 24) & 0xff), static_cast<char>((kBaud >> 16) & 0xff),
        static_cast<char>((kBaud >> 8) & 0xff), static_cast<char>(kBaud & 0xff)};
    out += ComPortRequest(kSetBaudRate, baud);
    out += ComPortRequest(kSetDataSize, OneByte(kDataBits));
    out += ComPortRequest(kSetParity, OneByte(kParityNone));
    out += ComPortRequest(kSetStopSize, OneByte(kOneStopBit));
    out += ComPortRequest(kSetControl, OneByte(kNoFlowControl));
    return out;
}

// Doubles each 0xFF, so 41 FF becomes 41 FF FF; Feed turns the pair back into one byte.
std::string TelnetCodec::Escape(std::string_view data) {
    std::string out;
    out.reserve(data.size());
    for (const char c : data) {
        out += c;
        if (static_cast<std::uint8_t>(c) == kIac) out += c;
    }
    return out;
}

std::string TelnetCodec::Purge(bool receive, bool transmit) {
    if (!receive && !transmit) return {};
    // The purge value is 1 for receive, 2 for transmit and 3 for both.
    return ComPortRequest(kPurgeData, OneByte(receive && transmit ? 3 : receive ? 1 : 2));
}

std::string TelnetCodec::Feed(std::string_view bytes, std::string& replies) {
    // Marks the greeting's offers as in force before the first byte is parsed, so the far end's
    // agreement to them changes nothing and draws no reply.
    if (!greeted_) {
        greeted_ = true;
        we_will_[kComPort] = we_will_[kBinary] = we_will_[kSuppressGoAhead] = true;
        we_do_[kBinary] = we_do_[kSuppressGoAhead] = true;
    }
    std::string data;
    // The parser state lives in members, so a command or block split between two calls resumes
    // where it stopped.
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        switch (state_) {
            case State::kData:
                if (byte == kIac) {
                    state_ = State::kIac;
                } else {
                    data += c;
                }
                break;
            case State::kIac:
                if (byte == kIac) {
                    data += c;
                    state_ = State::kData;
                } else if (byte >= kWill) {
                    verb_ = byte;
                    state_ = State::kOption;
                } else if (byte == kSb) {
                    sub_.clear();
                    state_ = State::kSub;
                } else {
                    state_ = State::kData;  // NOP, go-ahead, break and the like carry nothing here
                }
                break;
            case State::kOption:
                Negotiate(verb_, byte, replies);
                state_ = State::kData;
                break;
            case State::kSub:
                if (byte == kIac) {
                    state_ = State::kSubIac;
                } else if (sub_.size() < 64) {
                    sub_ += c;
                }
                break;
            case State::kSubIac:
                if (byte == kSe) {
                    Subnegotiation();
                    state_ = State::kData;
                } else {
                    if (sub_.size() < 64) sub_ += c;  // IAC IAC inside: one 0xFF
                    state_ = State::kSub;
                }
                break;
        }
    }
    return data;
}

// Answers only a change of state, or an option we don't take. Confirming what is already in force
// could set both ends answering each other without end.
void TelnetCodec::Negotiate(std::uint8_t verb, std::uint8_t option, std::string& replies) {
    switch (verb) {
        case kDo:
            if (Wanted(option) || option == kComPort) {
                if (!we_will_[option]) replies += Command(kWill, option);
                we_will_[option] = true;
            } else {
                replies += Command(kWont, option);
            }
            break;
        case kDont:
            // Without the COM port option the line settings can't be requested, so this counts as
            // a refusal.
            if (option == kComPort) refused_ = true;
            if (we_will_[option]) replies += Command(kWont, option);
            we_will_[option] = false;
            break;
        case kWill:
            if (Wanted(option)) {
                if (!we_do_[option]) replies += Command(kDo, option);
                we_do_[option] = true;
            } else {
                replies += Command(kDont, option);
            }
            break;
        case kWont:
            if (we_do_[option]) replies += Command(kDont, option);
            we_do_[option] = false;
            break;
        default:
            break;
    }
}

void TelnetCodec::Subnegotiation() {
    if (sub_.size() < 2 || static_cast<std::uint8_t>(sub_[0]) != kComPort) return;
    const auto command = static_cast<std::uint8_t>(sub_[1]);
    // Answers start at 101, so 101 is the reply to request 1. Anything up to 100 is no answer, and
    // dropping it keeps the subtraction below positive.
    if (command <= kServerOffset) return;
    const std::string_view value = std::string_view(sub_).substr(2);
    const auto byte = [&](std::uint8_t expected) {
        return value.size() == 1 && static_cast<std::uint8_t>(value[0]) == expected;
    };
    bool as_asked = true;
    unsigned bit = 0;
    switch (command - kServerOffset) {
        case kSetBaudRate: {
            std::uint32_t baud = 0;
            for (const char c : value)
                baud = (baud << 8) | static_cast<std::uint8_t>(c);
            // The length is checked too: a two-byte 25 80 would also add up to 9600, and a longer
            // value would shift its first bytes out.
            as_asked = value.size() == 4 && baud == kBaud;
            bit = 1;
            break;
        }
        case kSetDataSize:
            as_asked = byte(kDataBits);
            bit = 2;
            break;
        case kSetParity:
            as_asked = byte(kParityNone);
            bit = 4;
            break;
        case kSetStopSize:
            as_asked = byte(kOneStopBit);
            bit = 8;
            break;
        case kSetControl:
            as_asked = byte(kNoFlowControl);
            bit = 16;
            break;
        case kPurgeData:
            // Counts the answer whatever value it carries, and leaves the confirmed settings
            // alone.
            ++purges_;
            return;
        default:
            return;  // line and modem state notices
    }
    if (as_asked) {
        // Each setting has its own bit, so confirmed_ reaches 31 (1+2+4+8+16) once all five are
        // accepted, and a repeated answer changes nothing.
        confirmed_ |= bit;
    } else {
        refused_ = true;
    }
}

}  // namespace ovistat::serial
