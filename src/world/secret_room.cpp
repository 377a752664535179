// The pub's secret back room, with the launch.

#include "world/places.h"
#include "world/story_kit.h"

namespace world {

namespace {

namespace scene = core::scene;

const InfoRow kSecretRoomInfo{{"objInfoTajnaMistnost", &StoryInfoButton::type}, 40};
const ExitRow kOutOfSecretRoom{
    {"objVyjdizTajneMistnosti", &PlainExit::type}, {350, 500}, picture("sprSipkaDolu"), scene::roomHospodaUvnitr};

void setUpSecretRoom(platform::Runtime& rt) {
    place(rt, kSecretRoomInfo);
    place(rt, kOutOfSecretRoom);
}

}  // namespace

std::vector<platform::SceneDef> secretRoomScenes() {
    return {{scene::roomHospodaTajnaMistnost, true, "bgHospodaTajnaMistnost", setUpSecretRoom}};
}

}  // namespace world
