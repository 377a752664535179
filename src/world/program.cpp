/*
 * Assembles the game on a runtime the caller supplies and keeps. The constructor fills the runtime
 * and then creates the Game that start() and describeState() work through. The static helpers need
 * no Program, so config() can build the settings that the constructor takes.
 */
#include "world/program.h"

#include "build_settings.h"
#include "inventory/dispatch.h"
#include "inventory/inventory_panel.h"
#include "world/hotspot_finder.h"
#include "world/scene_list.h"

namespace world {

Program::Program(platform::Runtime& runtime, core::GameConfig config) {
    registerScenes(runtime);
    inventory::checkDispatchTargets();
    installHotspotFinder(runtime);
    game_ = std::make_unique<core::Game>(runtime, std::move(config));
}

std::vector<platform::FontSpec> Program::fonts() {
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

// The braces fill GameConfig by position: the order here must match its fields, and two swapped
// strings would still compile.
core::GameConfig Program::config(const std::string& assetsDir, const std::string& serverUrl) {
    return {assetsDir,
            serverUrl,
            onServer(buildSettings::storeUrl, serverUrl),
            buildSettings::storeId,
            onServer(buildSettings::websiteUrl, serverUrl),
            onServer(buildSettings::videoUrl, serverUrl),
            buildSettings::uploadSecret,
            buildSettings::uploadCap};
}

std::string Program::onServer(const std::string& setting, const std::string& serverUrl) {
    const std::string built = buildSettings::serverUrl;
    // Searching backwards from position 0 can match only at the start, making this a prefix test.
    // With built server S and serverUrl T, S/video becomes T/video; a setting that begins
    // otherwise comes back unchanged.
    if (setting.rfind(built, 0) != 0) return setting;
    return serverUrl + setting.substr(built.size());
}

void Program::start() { game_->runtime().start(core::scene::roomStart); }

std::string Program::describeState() const {
    platform::Runtime& rt = game_->runtime();
    return "scene=" + rt.currentScene() + " slots=" + inventory::describeSlots(rt) + " " + game_->describeState();
}

}  // namespace world
