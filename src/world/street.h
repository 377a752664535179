#pragma once

#include "platform/runtime.h"

namespace world {

// roomUlice: the street, where play begins.
platform::SceneDef streetScene();

}  // namespace world
