#pragma once

#include "platform/runtime.h"

namespace screens {

// roomStart: the start-up, and the network notice when the phone is offline.
platform::SceneDef startScene();

}  // namespace screens
