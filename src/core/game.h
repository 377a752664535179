#pragma once

#include <array>
#include <string>

#include "core/feedback.h"
#include "core/game_state.h"
#include "core/names.h"
#include "core/settings_file.h"
#include "core/text_table.h"
#include "platform/object.h"
#include "platform/runtime.h"

namespace core {

// Addresses and identifiers the game talks to; the build settings unless
// overridden when the program starts.
struct GameConfig {
    std::string assetsDir;
    std::string serverUrl;
    std::string storeUrl;
    std::string storeId;
    std::string websiteUrl;
    std::string videoUrl;
    std::string uploadSecret;
    long long uploadCap;  // most kills one upload carries; the server refuses more
};

// The game: its state, text table, settings file and feedback, on top of
// the runtime.
class Game {
public:
    Game(platform::Runtime& runtime, GameConfig config);
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    platform::Runtime& runtime() { return runtime_; }
    platform::PlatformServices& services() { return runtime_.services(); }
    const GameConfig& config() const { return config_; }

    const std::string& getText(int number) const { return texts.getText(number, state.jazyk); }
    // The phone-language rule: Czech for cs and sk, English otherwise.
    int scrPrenastavJazyk();
    // Steps to the next language and stores it.
    void stepLanguage();
    // Start-up after the notice button has set up its own display.
    void startUp();
    void goTo(SceneName scene) { runtime_.goTo(scene.value); }
    // The `state` line of the headless driver, without its step and name.
    std::string describeState() const;

    GameState state;
    TextTable texts;
    SettingsFile settings;
    Feedback feedback;

private:
    platform::Runtime& runtime_;
    GameConfig config_;
};

// The game that runs on `runtime`.
inline Game& gameOf(platform::Runtime& runtime) { return *static_cast<Game*>(runtime.userData()); }

// Base of every object of the game; gives it the game it belongs to.
class GameObject : public platform::Object {
    DRV_OBJECT(GameObject, platform::Object)
protected:
    Game& game() const { return gameOf(runtime()); }
};

}  // namespace core
