// The listener list: order, detaching and attaching from inside a notification, attachments that
// outlive their list or move.
#include "session/observer_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace ovistat::session {
namespace {

// Listeners of one test share the string behind `heard`, so its letters record who was called and
// in what order. The string must outlive them.
struct Listener {
    std::string name;
    std::string* heard;
    std::function<void()> on_call = {};
    void Call() {
        *heard += name;
        // Runs after the name is recorded, so a listener that detaches itself here still shows up
        // in the current round.
        if (on_call) on_call();
    }
};

void NotifyAll(ObserverList<Listener>& list) {
    list.Notify([](Listener& l) { l.Call(); });
}

TEST(ObserverList, CallsInAttachOrderWhileAttached) {
    std::string heard;
    ObserverList<Listener> list;
    Listener a{"a", &heard}, b{"b", &heard}, c{"c", &heard};
    // Held in the outer scope, so `a` stays attached when the block below ends and destroys `hb`
    // and `hc`.
    Attachment ha = list.Attach(a);
    {
        Attachment hb = list.Attach(b);
        Attachment hc = list.Attach(c);
        NotifyAll(list);
        EXPECT_EQ(heard, "abc");
    }
    NotifyAll(list);
    EXPECT_EQ(heard, "abca") << "b and c left with their attachments";
}

TEST(ObserverList, ChangesFromInsideANotification) {
    struct Case {
        const char* name;
        // What the first listener does when called; `rest` holds the others' attachments.
        std::function<void(Attachment& self, Attachment& second, ObserverList<Listener>& list,
                           Listener& late, Attachment& late_handle)>
            act;
        // Each holds the letters of its own round alone, since `heard` is cleared in between. For
        // the self-detaching case, "ab" shows that `b` is still reached after `a` leaves, and "b"
        // that `a` stays away.
        std::string first_round, second_round;
    };
    const Case cases[] = {
        {"detaches itself", [](Attachment& self, auto&, auto&, auto&, auto&) { self.Detach(); },
         "ab", "b"},
        {"detaches a later one: it is not called",
         [](auto&, Attachment& second, auto&, auto&, auto&) { second.Detach(); }, "a", "a"},
        {"attaches one: heard from the next notification on",
         [](auto&, auto&, ObserverList<Listener>& list, Listener& late, Attachment& handle) {
             // The action runs again in the second round; the check keeps `late` from being
             // attached a second time.
             if (!handle.Attached()) handle = list.Attach(late);
         },
         "ab", "abz"},
    };
    for (const Case& c : cases) {
        std::string heard;
        ObserverList<Listener> list;
        // Declared before the attachments, so the listeners are destroyed after them.
        Listener a{"a", &heard}, b{"b", &heard}, late{"z", &heard};
        Attachment ha = list.Attach(a);
        Attachment hb = list.Attach(b);
        Attachment hlate;
        // In the second case this calls Detach on `hb` in both rounds, so detaching twice must do
        // no harm.
        a.on_call = [&] { c.act(ha, hb, list, late, hlate); };
        NotifyAll(list);
        EXPECT_EQ(heard, c.first_round) << c.name;
        heard.clear();
        NotifyAll(list);
        EXPECT_EQ(heard, c.second_round) << c.name;
    }
}

TEST(ObserverList, AnAttachmentOutlivesItsListAndMoves) {
    std::string heard;
    Listener a{"a", &heard};
    Attachment kept;
    {
        // On the heap inside the block, so the list dies at its end while `kept` lives on.
        auto list = std::make_unique<ObserverList<Listener>>();
        Attachment first = list->Attach(a);
        kept = std::move(first);
        EXPECT_FALSE(first.Attached());
        EXPECT_TRUE(kept.Attached());
        NotifyAll(*list);
        EXPECT_EQ(heard, "a") << "the moved attachment keeps the listener on";
        first.Detach();  // the moved-from one detaches nothing
        NotifyAll(*list);
        EXPECT_EQ(heard, "aa");
    }
    EXPECT_FALSE(kept.Attached());
    kept.Detach();  // the list is gone: nothing to detach from, nothing touched
}

}  // namespace
}  // namespace ovistat::session
