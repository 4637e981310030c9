#include "history/history_store.h"

#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "history/history_texts.h"

namespace ovistat::history {

namespace {

std::string Text(std::string_view prefix, const std::string& middle, std::string_view suffix) {
    std::string text(prefix);
    text += middle;
    text += suffix;
    return text;
}

}  // namespace

std::string SetAsideName(const std::string& path, std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path + ".unreadable-" + stamp;
    std::string name = base;
    std::error_code ignored;
    for (int n = 2; std::filesystem::exists(FileSystemPathOf(name), ignored) ||
                    std::filesystem::exists(FileSystemPathOf(name + "-wal"), ignored);
         ++n) {
        name = base + "-" + std::to_string(n);
    }
    return name;
}

HistoryStore::HistoryStore(std::string path, StoreOptions options)
    : path_(std::move(path)), options_(std::move(options)) {
    // Both halves of the queue hold the whole capacity from the start, so recording never
    // allocates on the caller's thread.
    pending_.reserve(options_.queue_capacity);
    incoming_.reserve(options_.queue_capacity);
    writer_ = std::thread([this] { Run(); });
}

HistoryStore::~HistoryStore() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    writer_.join();
}

bool HistoryStore::Push(WriteItem item) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (pending_.size() + held_ >= options_.queue_capacity) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        pending_.push_back(std::move(item));
        ++recorded_;
        // Only a writer with nothing to do needs waking; one with rows waiting wakes at its
        // commit interval and takes these along.
        wake = idle_;
        idle_ = false;
    }
    if (wake) wake_.notify_one();
    return true;
}

bool HistoryStore::BeginSession(SessionInfo session) {
    return Push(std::move(session));
}
bool HistoryStore::EndSession(std::int64_t end_ms) {
    return Push(SessionEnd{end_ms});
}
bool HistoryStore::Record(const LiveRow& row) {
    return Push(row);
}
bool HistoryStore::Record(Event event) {
    return Push(std::move(event));
}

bool HistoryStore::Flush(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = recorded_;
    flush_wanted_ = true;
    wake_.notify_one();
    return committed_.wait_for(lock, timeout, [&] { return written_ >= target; });
}

std::size_t HistoryStore::queued() const {
    std::lock_guard lock(mutex_);
    return pending_.size() + held_;
}

Status HistoryStore::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void HistoryStore::Run() {
    using Clock = std::chrono::steady_clock;
    // The file is opened before any row waits, so the first commit pays none of its start.
    TryOpen();
    std::optional<Clock::time_point> give_up;
    std::unique_lock lock(mutex_);
    for (;;) {
        // After a commit the writer sleeps out its interval whether or not rows come meanwhile
        // (they wait for it and need no wake-up); only once the interval is over and nothing
        // waits does it sleep until a recorded item wakes it.
        while (!stop_ && !flush_wanted_) {
            const Clock::time_point due =
                std::max(last_take_ + options_.commit_interval, next_attempt_);
            if (Clock::now() < due) {
                wake_.wait_until(lock, due);
            } else if (!pending_.empty() || !backlog_.empty()) {
                break;
            } else {
                idle_ = true;
                wake_.wait(lock);
                idle_ = false;
            }
            wakeups_.fetch_add(1, std::memory_order_relaxed);
        }
        flush_wanted_ = false;
        // Read before the queue is taken: whatever was recorded before this moment goes along.
        const Clock::time_point taken = Clock::now();
        if (!pending_.empty()) last_take_ = taken;
        incoming_.swap(pending_);
        held_ += incoming_.size();
        const bool stopping = stop_;
        lock.unlock();

        backlog_.insert(backlog_.end(), std::make_move_iterator(incoming_.begin()),
                        std::make_move_iterator(incoming_.end()));
        incoming_.clear();
        if (stopping && !give_up) give_up = Clock::now() + options_.close_timeout;
        // While closing, every turn is an attempt: the close timeout bounds them.
        if (stopping) next_attempt_ = {};
        const std::size_t attempted = backlog_.size() - own_items_;
        bool committed = false;
        if (Clock::now() >= next_attempt_) {
            if (!db_) TryOpen();
            if (db_ && !backlog_.empty()) {
                TryWrite();
                committed = backlog_.empty();
            }
        }
        const std::uint64_t dropped = dropped_.load(std::memory_order_relaxed);
        if (dropped != reported_dropped_) Report(condition_, {});
        // Before any Flush returns, so whoever waited for the commit finds its record. Only
        // this thread changes written_.
        if (committed && options_.on_commit) {
            options_.on_commit({written_ + attempted, last_take_, Clock::now()});
        }

        lock.lock();
        if (backlog_.empty()) {
            held_ -= attempted;
            written_ += attempted;
            committed_.notify_all();
        }
        // A path that names no file will not name one before the program ends.
        if (stopping &&
            (backlog_.empty() || Clock::now() >= *give_up || condition_ == Condition::kNotAFile)) {
            // What could not be written by now is lost with the program; say it was handled so
            // that no Flush waits for it.
            written_ += backlog_.size() - own_items_;
            committed_.notify_all();
            return;
        }
        if (stopping) {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            lock.lock();
        }
    }
}

void HistoryStore::TryOpen() {
    DbOptions db_options;
    db_options.vfs = options_.vfs;
    db_options.busy_timeout_ms = static_cast<int>(options_.busy_timeout.count());
    db_options.resume_sessions = options_.resume_sessions;
    for (int attempt = 0; attempt < 2 && !db_; ++attempt) {
        const FileId opened = FileIdOf(path_);
        try {
            db_ = std::make_unique<HistoryDb>(path_, db_options);
            if (session_.id != 0 && !db_->HasSession(session_)) session_.id = 0;
            if (condition_ != Condition::kSetAside && condition_ != Condition::kDamaged) {
                Report(Condition::kWriting, {});
            }
        } catch (const DbError& error) {
            if (error.unreadable() && attempt == 0) {
                if (SetAside(opened, error.condition())) continue;
                next_attempt_ = std::chrono::steady_clock::now() + options_.retry_interval;
                return;
            }
            Report(error.condition(), error.what());
            next_attempt_ = std::chrono::steady_clock::now() + options_.retry_interval;
            return;
        }
    }
}

bool HistoryStore::SetAside(const FileId& expected, Condition why) {
    // Another writer of the same file found the fault first and has renamed it; this one only
    // has to open the fresh file.
    if (FileIdOf(path_) != expected) return true;
    const std::string name = SetAsideName(path_, std::chrono::system_clock::now());
    std::error_code failed;
    std::filesystem::rename(FileSystemPathOf(path_), FileSystemPathOf(name), failed);
    if (failed) {
        Report(Condition::kFailed, Text(texts::kCannotSetAside, failed.message(), ""));
        return false;
    }
    // The log and index of the old file go with it, so the fresh file starts without them.
    for (const char* suffix : {"-wal", "-shm"}) {
        std::error_code ignored;
        if (std::filesystem::exists(FileSystemPathOf(path_ + suffix), ignored)) {
            std::filesystem::rename(FileSystemPathOf(path_ + suffix),
                                    FileSystemPathOf(name + suffix), ignored);
        }
    }
    session_.id = 0;
    set_aside_name_ = name;
    set_aside_why_ = why;
    // The fresh file begins by saying where its predecessor went.
    Event event;
    event.time_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    event.kind = EventKind::kHistorySetAside;
    event.text =
        Text(texts::kEventDamagedPrefix, path_,
             why == Condition::kDamaged ? texts::kEventDamagedMiddle : texts::kEventForeignMiddle) +
        name + std::string(texts::kEventSetAsideSuffix);
    backlog_.insert(backlog_.begin(), std::move(event));
    ++own_items_;
    Report(why, {});
    return true;
}

void HistoryStore::TryWrite(bool after_set_aside) {
    try {
        db_->WriteBatch(backlog_, session_);
        backlog_.clear();
        own_items_ = 0;
        if (condition_ != Condition::kWriting && condition_ != Condition::kSetAside &&
            condition_ != Condition::kDamaged) {
            Report(Condition::kWriting, {});
        }
    } catch (const DbError& error) {
        if (error.unreadable() && !after_set_aside) {
            // Damaged under the writer's hands: the rows go on into a fresh file.
            const FileId file = db_->file();
            db_->KeepLogOnClose(true);
            db_.reset();
            if (SetAside(file, error.condition())) {
                TryOpen();
                if (db_) TryWrite(true);
                return;
            }
        } else {
            Report(error.condition(), error.what());
        }
        // A busy file stays open; after any other failure the connection starts afresh.
        if (error.condition() != Condition::kBusy) db_.reset();
        next_attempt_ = std::chrono::steady_clock::now() + options_.retry_interval;
    }
}

void HistoryStore::Report(Condition condition, std::string detail) {
    if (condition != Condition::kWriting && condition != Condition::kSetAside &&
        condition != Condition::kDamaged) {
        had_fault_ = true;
    }
    if (!detail.empty()) detail_ = std::move(detail);
    condition_ = condition;
    Status status;
    status.condition = condition;
    status.dropped = dropped_.load(std::memory_order_relaxed);
    switch (condition) {
        case Condition::kWriting:
            if (had_fault_) status.text = texts::kResumed;
            break;
        case Condition::kDiskFull:
            status.text = texts::kDiskFull;
            break;
        case Condition::kNoAccess:
            status.text = Text(texts::kNoAccessPrefix, path_, texts::kNoAccessSuffix);
            break;
        case Condition::kBusy:
            status.text = texts::kBusy;
            break;
        case Condition::kSetAside:
            status.text = Text(texts::kSetAsidePrefix, set_aside_name_, texts::kSetAsideSuffix);
            break;
        case Condition::kDamaged:
            status.text = Text(texts::kDamagedPrefix, path_, texts::kDamagedMiddle) +
                          set_aside_name_ + std::string(texts::kDamagedSuffix);
            break;
        case Condition::kNotAFile:
            status.text = Text(texts::kHistoryPrefix, detail_, texts::kWaitingSuffix);
            break;
        case Condition::kFailed:
            status.text = Text(texts::kFailedPrefix, detail_, texts::kFailedSuffix);
            break;
    }
    if (status.dropped != 0) {
        if (!status.text.empty()) status.text += ' ';
        status.text += Text(texts::kDroppedPrefix, std::to_string(status.dropped), ".");
    }
    reported_dropped_ = status.dropped;
    {
        std::lock_guard lock(mutex_);
        if (status.condition == status_.condition && status.text == status_.text &&
            status.dropped == status_.dropped) {
            return;
        }
        status_ = status;
    }
    if (options_.on_status) options_.on_status(status);
}

}  // namespace ovistat::history
