// A serial port in memory for the benchmarks: serves the bytes it was fed, in order, and takes
// every write. Cheap per read, so what the benchmarks time is the engine and what it feeds.
// Single-threaded; owned by the benchmark (or by the window it is handed to).
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "link/serial_port.h"

namespace ovistat::bench {

class ScriptedPort : public link::SerialPort {
public:
    void Feed(std::string_view bytes) {
        if (pos_ == data_.size()) {
            data_.clear();
            pos_ = 0;
        }
        data_.append(bytes);
    }
    std::size_t Waiting() const { return data_.size() - pos_; }
    std::size_t Written() const { return written_; }

    std::vector<std::string> ListPorts() override { return {"COM1"}; }
    void SetPortName(const std::string& name) override { name_ = name; }
    const std::string& PortName() const override { return name_; }
    void Open() override { open_ = true; }
    void Close() override { open_ = false; }
    void Discard(bool receive, bool) override {
        if (receive) pos_ = data_.size();
    }
    void WriteText(std::string_view text) override { written_ += text.size(); }
    void WriteBytes(const void*, std::size_t count) override { written_ += count; }
    std::string Read(int max_bytes) override {
        const std::size_t n = std::min(Waiting(), static_cast<std::size_t>(std::max(0, max_bytes)));
        std::string out = data_.substr(pos_, n);
        pos_ += n;
        return out;
    }
    bool IsOpen() const override { return open_; }

private:
    std::string data_;
    std::size_t pos_ = 0;
    std::string name_ = "COM1";
    bool open_ = false;
    std::size_t written_ = 0;
};

}  // namespace ovistat::bench
