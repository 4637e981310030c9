// One list of listeners of one kind, and the attachment that keeps a listener on it. A listener
// stays attached exactly as long as its attachment lives: the attachment is a member of the
// listener (or of its owner), so no list ever calls a listener that is gone, and an attachment
// that outlives its list detaches from nothing. A listener may detach itself or another, and
// attach a new one, from inside a notification. Single-threaded (the UI thread); nobody owns the
// listeners but whoever holds their attachments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace ovistat::session {

namespace detail {

// The entries of a list, shared with the attachments so that they can tell the list is gone.
struct ListState {
    struct Entry {
        std::uint64_t id;
        void* listener;  // null once detached, until the outermost notification has ended
    };
    std::vector<Entry> entries;
    std::uint64_t next_id = 1;
    int depth = 0;  // notifications under way
    bool holes = false;

    void Remove(std::uint64_t id);
    void Compact();
};

}  // namespace detail

// Keeps one listener attached; detaches it when destroyed or reset. Move-only.
class Attachment {
public:
    Attachment() = default;
    Attachment(Attachment&& other) noexcept
        : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}
    Attachment& operator=(Attachment&& other) noexcept {
        if (this != &other) {
            Detach();
            state_ = std::move(other.state_);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;
    ~Attachment() { Detach(); }

    // The listener hears nothing more from now on, also within a notification under way.
    void Detach();
    // Attached to a list that still exists.
    bool Attached() const { return id_ != 0 && !state_.expired(); }

private:
    template <class Listener>
    friend class ObserverList;
    Attachment(std::weak_ptr<detail::ListState> state, std::uint64_t id)
        : state_(std::move(state)), id_(id) {}

    std::weak_ptr<detail::ListState> state_;
    std::uint64_t id_ = 0;
};

template <class Listener>
class ObserverList {
public:
    ObserverList() : state_(std::make_shared<detail::ListState>()) {}
    ObserverList(const ObserverList&) = delete;
    ObserverList& operator=(const ObserverList&) = delete;

    // `listener` hears every notification that begins from now on, after those attached before.
    [[nodiscard]] Attachment Attach(Listener& listener) {
        const std::uint64_t id = state_->next_id++;
        state_->entries.push_back({id, &listener});
        return Attachment(state_, id);
    }

    // Calls `call(listener)` for each listener attached when the notification began, in the
    // order they were attached; one detached meanwhile is skipped.
    template <class Call>
    void Notify(Call&& call) {
        detail::ListState& state = *state_;
        const std::size_t count = state.entries.size();
        ++state.depth;
        struct Leave {
            detail::ListState& state;
            ~Leave() {
                if (--state.depth == 0) state.Compact();
            }
        } leave{state};
        for (std::size_t i = 0; i < count; ++i) {
            void* listener = state.entries[i].listener;
            if (listener != nullptr) call(*static_cast<Listener*>(listener));
        }
    }

    bool Empty() const {
        for (const auto& entry : state_->entries) {
            if (entry.listener != nullptr) return false;
        }
        return true;
    }

private:
    std::shared_ptr<detail::ListState> state_;
};

}  // namespace ovistat::session
