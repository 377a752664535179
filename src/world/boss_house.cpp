// The boss's house: outside the wall, the front door, the hall, the bedroom
// and the room with the safe.

#include "world/places.h"
#include "world/story_kit.h"

namespace world {

namespace {

namespace scene = core::scene;

constexpr Point kWayBackAt{380, 500};

// Outside the wall

const InfoRow kOutsideWallInfo{{"objInfoSefuvDumVenku", &StoryInfoButton::type}, 92};
// Acts on release, so that a touch that came from the map cannot bounce
// straight back; it also describes the place.
const ExitRow kWallToMap{{"objJdiNaMapuzSefovaDomu", &PlainExit::type},
                         kMapExitAt,
                         picture("sprMapa"),
                         scene::roomMapa,
                         Trigger::Release,
                         92};

void setUpOutsideWall(platform::Runtime& rt) {
    place(rt, kOutsideWallInfo);
    place(rt, kWallToMap);
}

// At the front door

const InfoRow kDoorInfo{{"objInfoSefuvDumDvere", &StoryInfoButton::type}, 96};
const ExitRow kDoorToWall{
    {"objJdiNaUliciPredSefuvDUm", &PlainExit::type}, kWayBackAt, picture("sprSipkaDolu"), scene::roomSefuvDumVenku};

void setUpFrontDoor(platform::Runtime& rt) {
    place(rt, kDoorInfo);
    place(rt, kDoorToWall);
}

// The hall

const InfoRow kHallInfo{{"objInfoSefuvDumChodba", &StoryInfoButton::type}, 98};
const ExitRow kHallToSafe{{"objJdikSejfu", &PlainExit::type}, {150, 265}, area(120, 230), scene::roomSejf};
const ExitRow kHallToBedroom{
    {"objJdiDoLoznice", &PlainExit::type}, {390, 255}, area(120, 230), scene::roomSefuvDumLoznice};

void setUpHall(platform::Runtime& rt) {
    place(rt, kHallInfo);
    place(rt, kHallToSafe);
    place(rt, kHallToBedroom);
}

// The bedroom

const InfoRow kBedroomInfo{{"objInfoSefuvDumLoznice", &StoryInfoButton::type}, 104};
const ExitRow kBedroomToHall{
    {"objJdiNaChodbuzLoznice", &PlainExit::type}, kWayBackAt, picture("sprSipkaDolu"), scene::roomSefuvDumChodba};
// The boss's glasses lie on the nightstand.
const ExamineRow kGlasses{{"objBryle", &ExamineOnly::type}, {665, 255}, picture("sprBryle"), 103};

void setUpBedroom(platform::Runtime& rt) {
    place(rt, kBedroomInfo);
    place(rt, kBedroomToHall);
    place(rt, kGlasses);
}

// The room with the carpet

const InfoRow kSafeRoomInfo{{"objInfoSejf", &StoryInfoButton::type}, 101};
const ExitRow kSafeRoomToHall{
    {"objJdiNachodbuOdSejfu", &PlainExit::type}, kWayBackAt, picture("sprSipkaDolu"), scene::roomSefuvDumChodba};

void setUpSafeRoom(platform::Runtime& rt) {
    place(rt, kSafeRoomInfo);
    place(rt, kSafeRoomToHall);
}

}  // namespace

std::vector<platform::SceneDef> bossHouseScenes() {
    return {
        {scene::roomSefuvDumVenku, true, "bgSefuvDumVenku", setUpOutsideWall},
        {scene::roomSefuvDumDvere, true, "bgSefuvDumDvere", setUpFrontDoor},
        {scene::roomSefuvDumChodba, true, "bgSefuvDumChodba", setUpHall},
        {scene::roomSefuvDumLoznice, true, "bgSefuvDumLoznice", setUpBedroom},
        {scene::roomSejf, true, "bgSejf", setUpSafeRoom},
    };
}

}  // namespace world
