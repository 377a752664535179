#pragma once

#include "platform/runtime.h"

namespace world {

// Shows what can be touched: in a story scene, while the runtime is asked
// for the hotspots (a finger held still where nothing answers, or the
// hotspot key held), every object of the scene that answers touches gets the
// outline a dragged item shows on its target.
void installHotspotFinder(platform::Runtime& runtime);

}  // namespace world
