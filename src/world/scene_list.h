#pragma once

#include <string>

#include "core/game.h"

namespace world {

// Registers every scene of the game with the runtime.
void registerScenes(platform::Runtime& runtime);
// The fonts the game draws with.
std::vector<platform::FontSpec> gameFonts();
// "scene=... slots=... globals..." for the headless `state` command.
std::string describeState(core::Game& game);

}  // namespace world
