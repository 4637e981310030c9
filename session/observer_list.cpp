#include "session/observer_list.h"

#include <algorithm>

namespace ovistat::session {

namespace detail {

void ListState::Remove(std::uint64_t id) {
    for (Entry& entry : entries) {
        if (entry.id == id) entry.listener = nullptr;
    }
    holes = true;
    if (depth == 0) Compact();
}

// Entries are taken out only between notifications, so a notification's indices stay valid.
void ListState::Compact() {
    if (!holes) return;
    std::erase_if(entries, [](const Entry& entry) { return entry.listener == nullptr; });
    holes = false;
}

}  // namespace detail

void Attachment::Detach() {
    if (id_ == 0) return;
    if (const auto state = state_.lock()) state->Remove(id_);
    state_.reset();
    id_ = 0;
}

}  // namespace ovistat::session
