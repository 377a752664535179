#include "world/scene_list.h"

#include "inventory/inventory_panel.h"
#include "screens/intro_scenes.h"
#include "screens/menu_scene.h"
#include "screens/settings_scene.h"
#include "screens/statistics_scene.h"
#include "screens/start_scene.h"
#include "world/street.h"

namespace world {

void registerScenes(platform::Runtime& runtime) {
    runtime.services().sprites.setOrigin("sprEdit", 0, 0);
    runtime.addScene(screens::startScene());
    runtime.addScene(screens::menuScene());
    runtime.addScene(screens::settingsScene());
    runtime.addScene(screens::statisticsScene());
    for (auto& scene : screens::introScenes()) runtime.addScene(std::move(scene));
    runtime.addScene(streetScene());
}

std::vector<platform::FontSpec> gameFonts() {
    return {
        {"fntMenu", "DejaVuSans.ttf", 26},
        {"fntIntro", "DejaVuSans-Bold.ttf", 22},
        {"fntVerze", "DejaVuSans.ttf", 16},
        {"fntI", "DejaVuSans-Bold.ttf", 30},
        {"fntAchievementy", "DejaVuSans-Bold.ttf", 18},
        {platform::Dialogs::kFont, "DejaVuSans.ttf", 24},
        {platform::Dialogs::kSmallFont, "DejaVuSans.ttf", 19},
    };
}

std::string describeState(core::Game& game) {
    return "scene=" + game.runtime().currentScene() + " slots=" + inventory::describeSlots(game.runtime()) + " " +
           game.describeState();
}

}  // namespace world
