#pragma once

// A whole game on the headless platform, driven like a script, with the
// transcript kept for the test to read.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/game.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/script_driver.h"
#include "world/program.h"

namespace testing_support {

std::filesystem::path assetsDir();
// The upload secret the tests' game and server share.
inline constexpr const char* kTestSecret = "tEsTab";
std::filesystem::path freshDir(const std::string& name);

struct GameOptions {
    std::string phoneLanguage = "en";
    bool offline = false;
    std::filesystem::path dataDir;  // empty: a fresh folder
    std::string serverUrl;
    bool picturesAhead = false;  // as the window makes them
    // Extra scenes a test puts on the runtime before the game starts.
    std::vector<platform::SceneDef> extraScenes;

    GameOptions& phone(std::string code) { phoneLanguage = std::move(code); return *this; }
    GameOptions& withoutNetwork() { offline = true; return *this; }
    GameOptions& in(std::filesystem::path dir) { dataDir = std::move(dir); return *this; }
    GameOptions& server(std::string url) { serverUrl = std::move(url); return *this; }
    GameOptions& aheadOfNeed() { picturesAhead = true; return *this; }
};

class HeadlessGame {
public:
    explicit HeadlessGame(GameOptions options = {});
    ~HeadlessGame();

    // Runs script commands, one per line; fails the test on an error.
    void run(const std::string& script);
    // False (no test failure) when a command cannot be carried out.
    bool tryRun(const std::string& script);
    const std::string& error() const { return driver_->error(); }

    platform::Runtime& runtime() { return platform_->runtime(); }
    platform::HeadlessPlatform& platform() { return *platform_; }
    core::Game& game() { return program_->game(); }
    core::GameState& state() { return game().state; }
    const std::filesystem::path& dataDir() const { return dataDir_; }
    std::string dataFile() const;

    const std::vector<std::string>& transcript() const { return lines_; }
    // Transcript lines whose event is `event`, without their step number.
    std::vector<std::string> events(const std::string& event) const;
    void clearTranscript() { lines_.clear(); }

private:
    std::filesystem::path dataDir_;
    std::vector<std::string> lines_;
    std::unique_ptr<platform::HeadlessPlatform> platform_;
    std::unique_ptr<world::Program> program_;
    std::unique_ptr<platform::ScriptDriver> driver_;
};

// Writes `text` as data.dat in `dir`.
void writeDataFile(const std::filesystem::path& dir, const std::string& text);
std::string readFile(const std::filesystem::path& file);

}  // namespace testing_support
