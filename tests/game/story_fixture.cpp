#include "story_fixture.h"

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
    for (const auto& line : g.events(event)) out.push_back(std::stoi(line));
    return out;
}

}  // namespace testing_support
