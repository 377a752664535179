// The street where play begins, the front of the pub and the pub.

#include "world/places.h"
#include "world/story_kit.h"

namespace world {

namespace {

namespace scene = core::scene;

// The street

const InfoRow kStreetInfo{{"objInfoUlice", &StoryInfoButton::type}, 8};
const ExitRow kStreetToMap{
    {"objJdiNaMapuzUlice", &PlainExit::type}, kMapExitAt, picture("sprMapa"), scene::roomMapa};

void setUpStreet(platform::Runtime& rt) {
    place(rt, kStreetInfo);
    place(rt, kStreetToMap);
}

// In front of the pub

const InfoRow kPubFrontInfo{{"objInfoHospodaVenku", &StoryInfoButton::type}, 14};
const ExitRow kIntoPub{{"objJdiDoHospody", &PlainExit::type}, {500, 320}, area(120, 210), scene::roomHospodaUvnitr};
const ExamineRow kPubSign{{"objCedule", &ExamineOnly::type}, {260, 95}, area(260, 80), 17};
const ExamineRow kPubWindow{{"objOkno", &ExamineOnly::type}, {250, 290}, area(200, 130), 18};

void setUpPubFront(platform::Runtime& rt) {
    place(rt, kPubFrontInfo);
    place(rt, kToMapFromTown);
    place(rt, kIntoPub);
    place(rt, kPubSign);
    place(rt, kPubWindow);
}

// Inside the pub

const InfoRow kPubInfo{{"objInfoHospoda", &StoryInfoButton::type}, 19};

void setUpPub(platform::Runtime& rt) { place(rt, kPubInfo); }

}  // namespace

std::vector<platform::SceneDef> streetAndPubScenes() {
    return {
        {scene::roomUlice, true, "bgUlice", setUpStreet},
        {scene::roomHospodaVenku, true, "bgHospodaVenku", setUpPubFront},
        {scene::roomHospodaUvnitr, true, "bgHospodaUvnitr", setUpPub},
    };
}

}  // namespace world
