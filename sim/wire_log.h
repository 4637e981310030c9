// The simulator's record of the line: a readable log with one line per byte received and notes on
// what the controller did, and a raw copy of the received bytes for tests to compare. Written
// on the simulator's one thread; owned by main() for the whole run.
#pragma once

#include <string>
#include <string_view>

#include "sim/controller_model.h"

namespace ovistat::sim {

class WireLog {
public:
    // Either path may be empty. Files are appended to; throws std::system_error when one cannot
    // be opened.
    WireLog(const std::string& log_path, const std::string& raw_path, TimePoint start,
            bool verbose);
    ~WireLog();
    WireLog(const WireLog&) = delete;
    WireLog& operator=(const WireLog&) = delete;

    void Received(std::string_view bytes, TimePoint now);
    void Note(std::string_view text, TimePoint now);

private:
    std::string Stamp(TimePoint now) const;

    int log_ = -1;
    int raw_ = -1;
    TimePoint start_;
    bool verbose_;
};

}  // namespace ovistat::sim
