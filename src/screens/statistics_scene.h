#pragma once

#include "platform/runtime.h"

namespace screens {

// roomStatistiky: endings found, kills, and the world-wide kill total.
platform::SceneDef statisticsScene();

}  // namespace screens
