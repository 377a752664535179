#pragma once

#include <vector>

#include "platform/runtime.h"

namespace world {

// Each place gives its scenes; the scene list registers them all.
std::vector<platform::SceneDef> streetAndPubScenes();
std::vector<platform::SceneDef> secretRoomScenes();
std::vector<platform::SceneDef> shopScenes();
std::vector<platform::SceneDef> gunStoreScenes();
std::vector<platform::SceneDef> bossHouseScenes();
std::vector<platform::SceneDef> townMapScenes();

}  // namespace world
