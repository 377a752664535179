/*
 * Hands the runtime its scene definitions: four single screens first, then the lists that the
 * intro, the places and the endings supply. A place's scenes get registered here only if its list
 * is added below.
 */
#include "world/scene_list.h"

#include "screens/intro_scenes.h"
#include "screens/menu_scene.h"
#include "screens/settings_scene.h"
#include "screens/start_scene.h"
#include "screens/statistics_scene.h"
#include "world/endings.h"
#include "world/places.h"

namespace world {

void registerScenes(platform::Runtime& runtime) {
    runtime.services().sprites.setOrigin("sprEdit", 0, 0);
    runtime.addScene(screens::startScene());
    runtime.addScene(screens::menuScene());
    runtime.addScene(screens::settingsScene());
    runtime.addScene(screens::statisticsScene());
    // Takes the list by value, so each definition can be moved on into the runtime.
    auto add = [&](std::vector<platform::SceneDef> scenes) {
        for (auto& scene : scenes) runtime.addScene(std::move(scene));
    };
    add(screens::introScenes());
    add(streetAndPubScenes());
    add(townMapScenes());
    add(secretRoomScenes());
    add(shopScenes());
    add(gunStoreScenes());
    add(bossHouseScenes());
    add(endingScenes());
}

}  // namespace world
