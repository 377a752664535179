#pragma once

#include "platform/runtime.h"

namespace screens {

// roomNastaveni: sounds, vibration, pop-up messages and the language.
platform::SceneDef settingsScene();

}  // namespace screens
