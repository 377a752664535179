#pragma once

#include "platform/runtime.h"

namespace screens {

// roomMenu: the main menu, set up once per run.
platform::SceneDef menuScene();

}  // namespace screens
