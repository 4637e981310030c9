// What each thread of this process costs over a stretch of wall time: its CPU time and how often
// it was woken (voluntary and involuntary context switches), from /proc/self/task. Linux only;
// the benchmark's thread; owned by the benchmark that measures.
#pragma once

#include <dirent.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ovistat::bench {

struct ThreadSample {
    std::string name;
    double cpu_seconds = 0;
    long long switches = 0;
};

// Every thread alive now, by its id.
inline std::map<pid_t, ThreadSample> SampleThreads() {
    std::map<pid_t, ThreadSample> out;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return out;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const auto tid = static_cast<pid_t>(std::atoi(entry->d_name));
        const std::string dir = std::string("/proc/self/task/") + entry->d_name;
        ThreadSample sample;
        std::getline(std::ifstream(dir + "/comm"), sample.name);
        std::ifstream status(dir + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                sample.switches += std::atoll(line.c_str() + line.find(':') + 1);
            }
        }
        // The thread's CPU clock, as the kernel numbers it for a thread id.
        const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6);
        timespec t{};
        if (::clock_gettime(clock, &t) == 0) {
            sample.cpu_seconds =
                static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
        }
        out[tid] = sample;
    }
    ::closedir(tasks);
    return out;
}

inline double ProcessCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

inline double WallSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A stretch of the process's life: started at construction, read by Print.
class ThreadCosts {
public:
    ThreadCosts() : before_(SampleThreads()), cpu_(ProcessCpuSeconds()), wall_(WallSeconds()) {}

    // Names threads known by what started them (the rest go by the name the system has).
    void Label(pid_t tid, std::string label) { labels_[tid] = std::move(label); }

    double Wall() const { return WallSeconds() - wall_; }
    double ProcessPercent() const { return (ProcessCpuSeconds() - cpu_) / Wall() * 100.0; }

    struct Row {
        std::string name;
        double percent;
        double wakeups_per_second;
    };
    // Threads that ran during the stretch; one that ended meanwhile is not among them.
    std::vector<Row> Rows() const {
        const double wall = Wall();
        std::vector<Row> rows;
        for (const auto& [tid, now] : SampleThreads()) {
            const auto was = before_.find(tid);
            const double cpu =
                now.cpu_seconds - (was == before_.end() ? 0 : was->second.cpu_seconds);
            const long long switches =
                now.switches - (was == before_.end() ? 0 : was->second.switches);
            if (switches == 0 && cpu == 0) continue;
            const auto label = labels_.find(tid);
            const std::string name = tid == ::getpid()        ? "UI thread"
                                     : label != labels_.end() ? label->second
                                                              : now.name;
            rows.push_back({name + " (" + std::to_string(tid) + ")", cpu / wall * 100.0,
                            static_cast<double>(switches) / wall});
        }
        return rows;
    }
    double WakeupsPerSecondOf(pid_t tid) const {
        for (const auto& [id, now] : SampleThreads()) {
            if (id != tid) continue;
            const auto was = before_.find(tid);
            return static_cast<double>(now.switches -
                                       (was == before_.end() ? 0 : was->second.switches)) /
                   Wall();
        }
        return 0;
    }
    double TotalWakeupsPerSecond() const {
        double total = 0;
        for (const Row& row : Rows())
            total += row.wakeups_per_second;
        return total;
    }
    void Print(const char* indent) const {
        for (const Row& row : Rows()) {
            std::printf("%s%-34s %6.3f %% of a core, %7.1f wake-ups a second\n", indent,
                        row.name.c_str(), row.percent, row.wakeups_per_second);
        }
    }

private:
    std::map<pid_t, ThreadSample> before_;
    std::map<pid_t, std::string> labels_;
    double cpu_;
    double wall_;
};

// The threads that are new since `before`: to label what a step started.
inline std::vector<pid_t> NewThreads(const std::map<pid_t, ThreadSample>& before) {
    std::vector<pid_t> out;
    for (const auto& [tid, sample] : SampleThreads()) {
        if (before.find(tid) == before.end()) out.push_back(tid);
    }
    return out;
}

}  // namespace ovistat::bench
