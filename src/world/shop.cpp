// The shop, its front and the alley behind it.

#include "world/places.h"
#include "world/story_kit.h"

namespace world {

namespace {

namespace scene = core::scene;

// In front of the shop

const InfoRow kShopFrontInfo{{"objInfoObchodVenku", &StoryInfoButton::type}, 71};
const ExitRow kIntoShop{{"objVejdiDoObchodu", &PlainExit::type}, {650, 300}, area(110, 210), scene::roomObchodUvnitr};
const ExitRow kBehindShop{{"objJdiZaObchod", &PlainExit::type}, {120, 310}, area(130, 240), scene::roomObchodvZadu};

void setUpShopFront(platform::Runtime& rt) {
    place(rt, kShopFrontInfo);
    place(rt, kToMapFromTown);
    place(rt, kIntoShop);
    place(rt, kBehindShop);
}

// Inside the shop

const InfoRow kShopInfo{{"objInfoObchodUvnitr", &StoryInfoButton::type}, 65};

void setUpShop(platform::Runtime& rt) { place(rt, kShopInfo); }

// The alley behind the shop

const InfoRow kAlleyInfo{{"objInfoObchodVzadu", &StoryInfoButton::type}, 50};
const ExitRow kOutOfAlley{
    {"objVratSeZeZadu", &PlainExit::type}, {640, 495}, picture("sprSipkaDolu"), scene::roomObchodVenku};
const ExamineRow kCaricature{{"objPica", &ExamineOnly::type}, {150, 190}, area(130, 130), 55};

void setUpAlley(platform::Runtime& rt) {
    place(rt, kAlleyInfo);
    place(rt, kOutOfAlley);
    place(rt, kCaricature);
}

}  // namespace

std::vector<platform::SceneDef> shopScenes() {
    return {
        {scene::roomObchodVenku, true, "bgObchodVenku", setUpShopFront},
        {scene::roomObchodUvnitr, true, "bgObchodUvnitr", setUpShop},
        {scene::roomObchodvZadu, true, "bgObchodvZadu", setUpAlley},
    };
}

}  // namespace world
