// The boss's house: outside the wall, the front door, the hall, the bedroom
// and the room with the safe.

#include <array>
#include <iterator>
#include <optional>

#include "inventory/dispatch.h"
#include "inventory/inventory_panel.h"
#include "world/places.h"
#include "world/story_kit.h"

namespace world {

namespace {

namespace scene = core::scene;
namespace sound = core::sound;
using namespace inventory;

constexpr Point kWayBackAt{380, 500};

// An item case for something that is no use here: its message and vibrate 21.
ItemCase noUse(core::Game& game, const ObjectType& kind, int message) {
    return {kind, [] { return true; }, [&game, message] { say(game, message, 21); }};
}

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

// The wall: too dark to climb until the charged flashlight lights it.
class objJdiPredSefuvDum : public core::GameObject {
    DRV_OBJECT(objJdiPredSefuvDum, core::GameObject)
public:
    void onCreate() override { setSprite("sprZed"); }
    void onPress() override {
        if (posviceno == 1) game().goTo(scene::roomSefuvDumDvere);
        else game().feedback.message(93);
        game().feedback.vibrate(3);
    }
    void onItemUsed() override {
        runItemCases(runtime(),
                     {{objBaterkaNabita::type, [] { return true; },
                       [this] {
                           posviceno = 1;
                           frame = 1;
                           useUp(runtime(), objBaterkaNabita::type);
                           say(game(), 94, 3);
                       }},
                      noUse(game(), objBaterka::type, 95), noUse(game(), objSirkyInv::type, 125)},
                     AfterActing::Stop);
    }
    int posviceno = 0;  // lit
};

void setUpOutsideWall(platform::Runtime& rt) {
    place(rt, kOutsideWallInfo);
    place(rt, kWallToMap);
    rt.create<objJdiPredSefuvDum>(390, 300);
}

// At the front door

const InfoRow kDoorInfo{{"objInfoSefuvDumDvere", &StoryInfoButton::type}, 96};
const ExitRow kDoorToWall{
    {"objJdiNaUliciPredSefuvDUm", &PlainExit::type}, kWayBackAt, picture("sprSipkaDolu"), scene::roomSefuvDumVenku};

// Not as locked as it looks: the first press opens it, the next goes in.
class objSefuvDumDvere : public core::GameObject {
    DRV_OBJECT(objSefuvDumDvere, core::GameObject)
public:
    void onCreate() override {
        setSprite("sprSefuvDumDvere");
        describeScene(game(), 96);
    }
    void onPress() override {
        if (frame == kClosed) {
            frame = kOpen;
            game().feedback.message(97);
        } else {
            game().goTo(scene::roomSefuvDumChodba);
        }
        game().feedback.vibrate(3);
    }

private:
    static constexpr int kClosed = 0, kOpen = 1;
};

// Whatever the player has done inside, ringing brings the police.
class objZvonek : public core::GameObject {
    DRV_OBJECT(objZvonek, core::GameObject)
public:
    void onCreate() override {
        setSprite("sprZvonek");
        fitFingertip(*this);
    }
    void onPress() override { startEnding(runtime(), Ending::ArrestDoorbell); }
};

void setUpFrontDoor(platform::Runtime& rt) {
    place(rt, kDoorInfo);
    place(rt, kDoorToWall);
    rt.create<objSefuvDumDvere>(380, 285);
    rt.create<objZvonek>(490, 270);
}

// The hall

const InfoRow kHallInfo{{"objInfoSefuvDumChodba", &StoryInfoButton::type}, 98};
const ExitRow kHallToSafe{{"objJdikSejfu", &PlainExit::type}, {150, 265}, area(120, 230), scene::roomSejf};
const ExitRow kHallToBedroom{
    {"objJdiDoLoznice", &PlainExit::type}, {390, 255}, area(120, 230), scene::roomSefuvDumLoznice};

// A camera hidden in a plant; the pliers put it out for good.
class objSkrytaKamera : public core::GameObject {
    DRV_OBJECT(objSkrytaKamera, core::GameObject)
public:
    void onCreate() override {
        setSprite("sprSkrytaKamera");
        describeScene(game(), 98);
    }
    void onPress() override {
        if (zneskodnena == 0) game().feedback.message(100);
        game().feedback.vibrate(3);
    }
    void onItemUsed() override {
        runItemCases(runtime(),
                     {{objKlesteInv::type, [] { return true; },
                       [this] {
                           zneskodnena = 1;
                           frame = 1;
                           say(game(), 99, 3);
                       }}},
                     AfterActing::ScanOn);
    }
    int zneskodnena = 0;  // disabled
};

// What the way out of the hall weighs.
struct Deed {
    bool murder, loudShots, cameraWorking, glovesCarried, money;
};

// Where the way out of the hall leads: the first row that holds decides,
// and none holding leads back to the door, to be judged again next time.
struct Verdict {
    bool (*holds)(const Deed&);
    std::optional<Ending> ending;  // none: back to the door
};

const Verdict kHallJudgement[] = {
    {[](const Deed& d) { return !d.murder; }, std::nullopt},
    {[](const Deed& d) { return d.loudShots; }, Ending::ArrestShots},
    {[](const Deed& d) { return d.cameraWorking; }, Ending::ArrestHiddenCamera},
    {[](const Deed& d) { return !d.glovesCarried; }, Ending::ArrestFingerprints},
    {[](const Deed& d) { return d.money; }, Ending::Beach},
};

// The way out of the hall, towards the door: where the deed is judged.
class objJdiPredDvere : public core::GameObject {
    DRV_OBJECT(objJdiPredDvere, core::GameObject)
public:
    explicit objJdiPredDvere(const objSkrytaKamera& camera) : camera_(camera) {}
    void onCreate() override { setSprite("sprSipkaDolu"); }
    void onPress() override {
        const std::optional<Ending> ending = judge();
        if (ending) {
            startEnding(runtime(), *ending);
            return;
        }
        game().goTo(scene::roomSefuvDumDvere);
        game().feedback.vibrate(3);
    }

private:
    std::optional<Ending> judge() const {
        const core::GameState& s = game().state;
        const Deed deed{s.mrtvySef == 1, s.vystrely == 1, camera_.zneskodnena == 0,
                        runtime().find<objRukaviceInv>() != nullptr, s.mamPrachy == 1};
        for (const Verdict& verdict : kHallJudgement)
            if (verdict.holds(deed)) return verdict.ending;
        return std::nullopt;
    }

    const objSkrytaKamera& camera_;  // lives as long as the hall
};

void setUpHall(platform::Runtime& rt) {
    place(rt, kHallInfo);
    place(rt, kHallToSafe);
    place(rt, kHallToBedroom);
    rt.create<objJdiPredDvere>(390, 500, rt.create<objSkrytaKamera>(620, 330));
}

// The bedroom

const InfoRow kBedroomInfo{{"objInfoSefuvDumLoznice", &StoryInfoButton::type}, 104};
const ExitRow kBedroomToHall{
    {"objJdiNaChodbuzLoznice", &PlainExit::type}, kWayBackAt, picture("sprSipkaDolu"), scene::roomSefuvDumChodba};
// The boss's glasses lie on the nightstand.
const ExamineRow kGlasses{{"objBryle", &ExamineOnly::type}, {665, 255}, picture("sprBryle"), 103};

// How each weapon kills in the bed: the victim's new frame, whether the
// neighbours hear it, the vibration, the shot and whether shells fall after.
struct Shot {
    const ObjectType& weapon;
    int frame;
    bool loud;
    int vibration;
    core::SoundName sound;
    bool shells;
};

const Shot kShots[] = {
    {objPistoleSTlumicem::type, 1, false, 3, sound::sndTlumic, false},
    {objPistoleInv::type, 1, true, 3, sound::sndPistole, false},
    {objBrokovniceInv::type, 2, true, 89, sound::sndBrokovnice, true},
};
constexpr double kShellsDelay = 0.2;  // seconds from the shotgun's bang to the falling shells

// One of the two in the bed: asleep at frame 0, killed by any of the three
// weapons with a message of its own for each.
class Sleeper : public core::GameObject {
    DRV_OBJECT(Sleeper, core::GameObject)
public:
    Sleeper(const char* sprite, std::array<int, std::size(kShots)> deathMessages, AfterActing after)
        : sprite_(sprite), deathMessages_(deathMessages), after_(after) {}
    void onCreate() override { setSprite(sprite_); }
    void onItemUsed() override {
        std::vector<ItemCase> cases;
        for (size_t k = 0; k < std::size(kShots); ++k)
            cases.push_back({kShots[k].weapon, [this] { return asleep(); },
                             [this, k] { die(kShots[k], deathMessages_[k]); }});
        runItemCases(runtime(), cases, after_);
    }
    void onTimer(int) override { game().feedback.play(sound::sndPatrony); }

protected:
    bool asleep() const { return frame == 0; }

private:
    void die(const Shot& shot, int message) {
        frame = shot.frame;
        game().feedback.message(message);
        game().state.mrtvySef = 1;
        if (shot.loud) game().state.vystrely = 1;
        game().settings.recordKill();
        game().feedback.vibrate(shot.vibration);
        game().feedback.play(shot.sound);
        if (shot.shells && game().state.zvuky) setTimer(0, runtime().secondsToSteps(kShellsDelay));
    }

    const char* sprite_;
    std::array<int, std::size(kShots)> deathMessages_;
    AfterActing after_;
};

// The boss, asleep; dead, he carries the key to the trapdoor.
class objSef : public Sleeper {
    DRV_OBJECT(objSef, Sleeper)
public:
    objSef() : Sleeper("sprSef", {106, 107, 108}, AfterActing::ScanOn) {}
    void onCreate() override {
        Sleeper::onCreate();
        describeScene(game(), 104);
    }
    void onPress() override {
        if (asleep()) {
            say(game(), 105, 3);
        } else if (maKlicek == 0) {
            say(game(), 110, 21);
        } else if (scrVlozitDoInventare(runtime(), objKlicek::type)) {
            maKlicek = 0;
            say(game(), 109, 3);
        } else {
            say(game(), 32, 21);  // no room: the key stays on him for a later press
        }
    }
    int maKlicek = 1;  // still has the key
};

// The ex-girlfriend beside him, headphones on against his snoring.
class objByvalka : public Sleeper {
    DRV_OBJECT(objByvalka, Sleeper)
public:
    objByvalka() : Sleeper("sprByvalka", {113, 114, 115}, AfterActing::Stop) {}
    void onPress() override { say(game(), asleep() ? 111 : 112, 3); }
};

void setUpBedroom(platform::Runtime& rt) {
    place(rt, kBedroomInfo);
    place(rt, kBedroomToHall);
    place(rt, kGlasses);
    rt.create<objSef>(265, 300);
    rt.create<objByvalka>(480, 300);
}

// The room with the carpet

const InfoRow kSafeRoomInfo{{"objInfoSejf", &StoryInfoButton::type}, 101};
const ExitRow kSafeRoomToHall{
    {"objJdiNachodbuOdSejfu", &PlainExit::type}, kWayBackAt, picture("sprSipkaDolu"), scene::roomSefuvDumChodba};

constexpr long long kSafeMoney = 5'000'000;

// The carpet, the trapdoor under it and the money under that, in one.
class objSejf : public core::GameObject {
    DRV_OBJECT(objSejf, core::GameObject)
public:
    enum Look { kCarpet, kTrapdoorShut, kMoneyInside, kEmptied };

    void onCreate() override {
        setSprite("sprSejf");
        describeScene(game(), 101);
    }
    void onPress() override {
        static constexpr int kSays[] = {102, 0, 117, 0};  // by look; 0 is silence
        const int says = kSays[frame];
        if (says == 0) return;
        if (frame == kCarpet) frame = kTrapdoorShut;
        say(game(), says, 3);
    }
    void onItemUsed() override {
        runItemCases(runtime(),
                     {{objKlicek::type, [this] { return frame == kTrapdoorShut; },
                       [this] {
                           game().feedback.message(116);
                           useUp(runtime(), objKlicek::type);
                           frame = kMoneyInside;
                           game().feedback.vibrate(3);
                       }},
                      {objKufrikInv::type, [this] { return frame == kMoneyInside; },
                       [this] {
                           game().feedback.message(118);
                           useUp(runtime(), objKufrikInv::type);
                           frame = kEmptied;
                           game().state.penize += kSafeMoney;
                           game().state.mamPrachy = 1;
                           game().feedback.vibrate(3);
                       }}},
                     AfterActing::Stop);
    }
    bool answersTouch() const override { return frame != kEmptied; }
};

void setUpSafeRoom(platform::Runtime& rt) {
    place(rt, kSafeRoomInfo);
    place(rt, kSafeRoomToHall);
    rt.create<objSejf>(380, 340);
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
