#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/game.h"
#include "platform/canvas.h"

namespace world {

// The whole game on a runtime: every scene registered, the names that the
// game's tables refer to checked, and the game's state created. The program,
// the tests and the picture tool all set the game up through this.
class Program {
public:
    Program(platform::Runtime& runtime, core::GameConfig config);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The fonts the game draws with; the platform loads them.
    static std::vector<platform::FontSpec> fonts();
    // The build's settings with every address on the game's server moved to
    // `serverUrl`, the server chosen at run time.
    static core::GameConfig config(const std::string& assetsDir, const std::string& serverUrl);
    // One address of the build's: on the game's server, it moves to `serverUrl`.
    static std::string onServer(const std::string& setting, const std::string& serverUrl);

    core::Game& game() { return *game_; }
    // Enters the first scene.
    void start();
    // "scene=... slots=... globals..." for the headless `state` command.
    std::string describeState() const;

private:
    std::unique_ptr<core::Game> game_;
};

}  // namespace world
