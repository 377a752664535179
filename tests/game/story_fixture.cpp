/*
 * Drives the game from the start scene into its story and turns what happened into plain values
 * that tests can compare. Actions go through the headless game's script commands or straight to
 * the inventory functions, and results are read from the transcript, the slots and the visible
 * objects. The transcript grows until it is cleared, so startPlay and enter end by clearing it,
 * and a test clears it again between two actions it wants to judge apart.
 */
#include "story_fixture.h"

#include <algorithm>
#include <stdexcept>

#include "inventory/inventory_panel.h"

namespace testing_support {

void StoryTest::startPlay() {
    if (scene() != core::scene::roomStart.value) {
        closeMessages();
        g.runtime().restart();
        step();
    }
    g.run("step\ntap objBtnNasrat\ntap objBtnPlay\nanswer ok\ntap objBtnPreskocit\nstep");
    closeMessages();
    ASSERT_EQ(scene(), core::scene::roomUlice.value);
    clear();
}

void StoryTest::enter(core::SceneName to) {
    g.game().goTo(to);
    step();
    closeMessages();
    ASSERT_EQ(scene(), to.value);
    clear();
}

void StoryTest::carry(std::initializer_list<const platform::ObjectType*> kinds) {
    // The call gives 1 when the item was put in, so a full inventory stops the list at the first
    // item that finds no room.
    for (const auto* kind : kinds) ASSERT_EQ(inventory::scrVlozitDoInventare(g.runtime(), *kind), 1) << kind->name;
}

void StoryTest::closeMessages() {
    while (!g.runtime().dialogs().empty()) g.run("answer ok");
}

std::vector<std::string> StoryTest::sounds() const {
    std::vector<std::string> out;
    for (const auto& line : g.events("sound")) out.push_back(line.substr(0, line.find(' ')));
    return out;
}

std::string StoryTest::slots() { return inventory::describeSlots(g.runtime()); }

std::vector<int> StoryTest::numbers(const std::string& event) const {
    std::vector<int> out;
    // stoi reads the leading number and ignores the rest of the line; it throws if the line
    // doesn't start with one.
    for (const auto& line : g.events(event)) out.push_back(std::stoi(line));
    return out;
}

platform::Object& StoryTest::object(const std::string& name) {
    platform::Object* o = g.runtime().findVisibleByName(name);
    // The method returns a reference and so can't use a fatal assert; the exception ends the test
    // instead.
    if (!o) throw std::runtime_error("no " + name + " in " + scene());
    return *o;
}

int StoryTest::frameOf(const std::string& name) {
    platform::Object* o = g.runtime().findVisibleByName(name);
    return o ? o->frame : -1;
}

std::string StoryTest::lookOf(const std::string& name) {
    const platform::Sprite* sprite = object(name).sprite();
    return sprite ? sprite->name : "none";
}

std::vector<const platform::ObjectType*> StoryTest::fillInventory(
    const std::vector<const platform::ObjectType*>& except) {
    std::vector<const platform::ObjectType*> put;
    for (const platform::ObjectType* kind : inventory::allKinds()) {
        // Free slots are written as "-". The check is made anew for each kind because each carry
        // takes a slot.
        if (slots().find('-') == std::string::npos) break;
        if (std::find(except.begin(), except.end(), kind) != except.end() || carries(*kind)) continue;
        carry({kind});
        put.push_back(kind);
    }
    return put;
}

void StoryTest::useUpAll(const std::vector<const platform::ObjectType*>& kinds) {
    for (const auto* kind : kinds) inventory::useUp(g.runtime(), *kind);
}

// The caller must have filled the inventory and set the money to exactly the price, since it has
// to be 0 after the sale.
void StoryTest::buyOnceThereIsRoom(const std::string& object, const platform::ObjectType& kind, long long price,
                                   int bought, const std::vector<const platform::ObjectType*>& fillers) {
    g.run("tap " + object);
    EXPECT_EQ(messages(), std::vector<int>{32});
    EXPECT_EQ(vibrations(), std::vector<int>{21});
    EXPECT_EQ(g.state().penize, price);
    EXPECT_TRUE(shows(object));
    EXPECT_FALSE(carries(kind));
    closeMessages();
    useUpAll(fillers);
    clear();

    g.run("tap " + object);
    EXPECT_EQ(messages(), std::vector<int>{bought});
    EXPECT_EQ(vibrations(), std::vector<int>{3});
    EXPECT_EQ(g.state().penize, 0);
    EXPECT_FALSE(shows(object));
    EXPECT_TRUE(carries(kind));
    closeMessages();
}

std::vector<std::string> StoryTest::feedback() const {
    std::vector<std::string> out;
    for (const auto& line : g.transcript()) {
        // Drops the line's first word, then cuts the event at " id=", so that "message 35 id=2"
        // becomes "message 35".
        std::string event = line.substr(line.find(' ') + 1);
        if (event.rfind("vibrate ", 0) == 0 || event.rfind("message ", 0) == 0)
            out.push_back(event.substr(0, event.find(" id=")));
    }
    return out;
}

}  // namespace testing_support
