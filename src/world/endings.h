#pragma once

#include "core/game.h"
#include "platform/runtime.h"

namespace world {

// The eleven endings.
enum class Ending {
    ArrestBarman,        // the barman killed in the full pub
    ArrestFingerprints,  // no gloves
    ArrestShopCamera,
    ArrestHiddenCamera,
    ArrestShots,
    ArrestDoorbell,
    NukeShotBySeller,    // the gun seller fired at the warhead
    NukeLaunched,        // launched from the pub's secret room
    Beach,
    AlleyDeath,
    ShotBySeller,
};

// Starts an ending, all in the current event: clears the inventory, sets
// `konec` where the ending scene reads it, writes the achievement where the
// starter writes it, vibrates where the ending asks for it, and goes to the
// ending's scene.
void startEnding(platform::Runtime& rt, Ending ending);

// The five ending scenes.
std::vector<platform::SceneDef> endingScenes();

}  // namespace world
