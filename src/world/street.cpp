/*
 * Defines the street scene by name and background, with no set-up function.
 */
#include "world/street.h"

namespace world {

platform::SceneDef streetScene() { return {"roomUlice", true, "bgUlice", nullptr}; }

}  // namespace world
