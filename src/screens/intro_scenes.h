#pragma once

#include <vector>

#include "platform/runtime.h"

namespace screens {

// roomIntro1 to roomIntro4: the premise, one text each, then the street.
std::vector<platform::SceneDef> introScenes();

}  // namespace screens
