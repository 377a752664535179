#pragma once

// A game in play for tests of the story's places: offline, past the notice,
// the menu and the intro, in the street with the inventory panel and 700 Kč.

#include <initializer_list>
#include <string>
#include <vector>

#include "core/names.h"
#include "headless_game.h"

namespace testing_support {

class StoryTest : public ::testing::Test {
protected:
    explicit StoryTest(GameOptions options = GameOptions().withoutNetwork()) : g(std::move(options)) {}
    void SetUp() override { startPlay(); }

    // From the notice (after a restart, if need be) through Play and Skip
    // into the street; clears the transcript.
    void startPlay();
    // Goes to `scene` as an exit would, closes what it shows on entry, and
    // clears the transcript.
    void enter(core::SceneName scene);
    // Puts items into the inventory, each into the first free slot.
    void carry(std::initializer_list<const platform::ObjectType*> kinds);
    // Answers ok to every open message, newest first.
    void closeMessages();
    void clear() { g.clearTranscript(); }
    void step(int n = 1) { g.run("step " + std::to_string(n)); }

    // What the player got since the transcript was last cleared: the numbers
    // of the messages shown (pop-ups included) and of the questions asked,
    // the vibration effects, and the sounds started.
    std::vector<int> messages() const { return numbers("message"); }
    std::vector<int> questions() const { return numbers("question"); }
    std::vector<int> vibrations() const { return numbers("vibrate"); }
    std::vector<std::string> sounds() const;
    std::string scene() { return g.runtime().currentScene(); }
    std::string slots();
    // Whether a visible object of that type is in the scene (or persistent).
    bool shows(const std::string& name) { return g.runtime().findVisibleByName(name) != nullptr; }
    // The first visible object of that type; the test ends if there is none.
    platform::Object& object(const std::string& name);
    // The frame it shows, or -1 when it is not there.
    int frameOf(const std::string& name);
    // The name of the sprite it shows, or "none".
    std::string lookOf(const std::string& name);
    bool carries(const platform::ObjectType& kind) { return g.runtime().find(kind) != nullptr; }
    bool dataHas(const std::string& text) { return g.dataFile().find(text) != std::string::npos; }
    // Fills every free slot with kinds not carried and not in `except`; gives
    // the kinds it put in.
    std::vector<const platform::ObjectType*> fillInventory(const std::vector<const platform::ObjectType*>& except);
    void useUpAll(const std::vector<const platform::ObjectType*>& kinds);
    // Taps the good `object` for sale while the inventory is full, then once
    // `fillers` are used up: the first tap keeps both the money (`price`, all
    // the player has) and the good, the second sells it with message `bought`.
    void buyOnceThereIsRoom(const std::string& object, const platform::ObjectType& kind, long long price, int bought,
                            const std::vector<const platform::ObjectType*>& fillers);
    // The messages and vibrations since the transcript was cleared, in their
    // order, as "message N" and "vibrate E".
    std::vector<std::string> feedback() const;

    HeadlessGame g;

private:
    std::vector<int> numbers(const std::string& event) const;
};

}  // namespace testing_support
