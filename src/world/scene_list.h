#pragma once

#include "platform/runtime.h"

namespace world {

// Registers every scene of the game with the runtime.
void registerScenes(platform::Runtime& runtime);

}  // namespace world
