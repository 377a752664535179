// The gun store, found on the map once the hobo has told of it.

#include "world/places.h"
#include "world/story_kit.h"

namespace world {

namespace {

namespace scene = core::scene;

const InfoRow kGunStoreInfo{{"objInfoObchodSeZbranemi", &StoryInfoButton::type}, 78};
const ExamineRow kReservedChainsaw{{"objMotorovka", &ExamineOnly::type}, {610, 150}, picture("sprMotorovka"), 82};

void setUpGunStore(platform::Runtime& rt) {
    place(rt, kGunStoreInfo);
    place(rt, kToMapFromTown);
    place(rt, kReservedChainsaw);
}

}  // namespace

std::vector<platform::SceneDef> gunStoreScenes() {
    return {{scene::roomObchodSeZbranema, true, "bgObchodSeZbranema", setUpGunStore}};
}

}  // namespace world
