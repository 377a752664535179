// The pub's secret back room, with the launch.

#include "inventory/dispatch.h"
#include "inventory/inventory_panel.h"
#include "world/places.h"
#include "world/story_kit.h"

namespace world {

namespace {

namespace scene = core::scene;
namespace sound = core::sound;
using namespace inventory;

const InfoRow kSecretRoomInfo{{"objInfoTajnaMistnost", &StoryInfoButton::type}, 40};
const ExitRow kOutOfSecretRoom{
    {"objVyjdizTajneMistnosti", &PlainExit::type}, {350, 500}, picture("sprSipkaDolu"), scene::roomHospodaUvnitr};

// The covered launch button: it arms itself once all three villains are
// content, sounds the alarm and shuts the way out.
class objTlacitko : public core::GameObject {
    DRV_OBJECT(objTlacitko, core::GameObject)
public:
    static constexpr int kVillains = 3;

    void onCreate() override { setSprite("sprTlacitko"); }
    void onStep() override {
        if (kOdpaleni < kVillains || odpaleno) return;
        frame = 1;
        if (!game().feedback.isPlaying(sound::sndAlarm)) game().feedback.play(sound::sndAlarm);
        if (auto* exit = runtime().find(kOutOfSecretRoom.type)) exit->destroy();
    }
    void onPress() override {
        if (kOdpaleni < kVillains) {
            game().feedback.message(47);
            return;
        }
        if (frame != 1) return;
        // The step rule would start the alarm again in this very step, and
        // it would loop on over the blast.
        odpaleno = true;
        game().feedback.stop(sound::sndAlarm);
        startEnding(runtime(), Ending::NukeLaunched);
    }

    int kOdpaleni = 0;      // villains content
    bool odpaleno = false;  // launched
};

void oneMoreContent(platform::Runtime& rt) { ++rt.find<objTlacitko>()->kOdpaleni; }

// Wants his cigar lit; it smokes from then on.
class objKorvas : public core::GameObject {
    DRV_OBJECT(objKorvas, core::GameObject)
public:
    static constexpr Point kCigarTip{95, 179};

    void onCreate() override {
        setSprite("sprKorvas");
        describeScene(game(), 40);  // the room's description
    }
    void onStep() override {
        if (frame != 0) runtime().smoke(kCigarTip.x, kCigarTip.y);
    }
    void onPress() override {
        if (frame != 0) return;
        say(game(), 39, 3);
    }
    bool answersTouch() const override { return frame == 0; }  // content, he wants nothing more
    void onItemUsed() override {
        runItemCases(runtime(),
                     {{objSirkyInv::type, [this] { return frame == 0; },
                       [this] {
                           frame = 1;
                           game().feedback.message(41);
                           oneMoreContent(runtime());
                           game().feedback.vibrate(3);
                           game().feedback.play(sound::sndSirky);
                       }}},
                     AfterActing::ScanOn);
    }
};

// Wants the whiskey.
class objBremov : public core::GameObject {
    DRV_OBJECT(objBremov, core::GameObject)
public:
    void onCreate() override { setSprite("sprBremov"); }
    void onPress() override {
        if (frame != 0) return;
        say(game(), 42, 3);
    }
    bool answersTouch() const override { return frame == 0; }
    void onItemUsed() override {
        runItemCases(runtime(),
                     {{objWhiskeyInv::type, [this] { return frame == 0; },
                       [this] {
                           frame = 1;
                           game().feedback.message(43);
                           oneMoreContent(runtime());
                           useUp(runtime(), objWhiskeyInv::type);
                           game().feedback.vibrate(3);
                           game().feedback.play(sound::sndPiti);
                       }}},
                     AfterActing::ScanOn);
    }
};

// What the third villain says after each shotgun hit, by the hits taken
// (frame 1..5); 0 is silence.
constexpr int kHitMessages[] = {156, 157, 0, 158, 159};
constexpr int kMostHits = 5;

// Wants to be shot, and more: content from the first hit on.
class objZandor : public core::GameObject {
    DRV_OBJECT(objZandor, core::GameObject)
public:
    void onCreate() override { setSprite("sprZandor"); }
    void onPress() override {
        if (frame != 0) return;
        say(game(), 44, 3);
    }
    void onItemUsed() override {
        auto untouched = [this] { return frame == 0; };
        auto scoffAtPistol = [this] { game().feedback.message(45); };
        runItemCases(runtime(),
                     {{objPistoleInv::type, untouched, scoffAtPistol},
                      {objPistoleSTlumicem::type, untouched, scoffAtPistol},
                      {objBrokovniceInv::type, [this] { return frame < kMostHits; }, [this] { takeHit(); }}},
                     AfterActing::ScanOn);
    }
    void onTimer(int) override { game().feedback.play(sound::sndPatrony); }
    bool answersTouch() const override { return frame < kMostHits; }

private:
    static constexpr int kShellsTimer = 0;

    void takeHit() {
        ++frame;
        if (int message = kHitMessages[frame - 1]) game().feedback.message(message);
        if (frame == 1) {
            oneMoreContent(runtime());
            game().settings.recordKill();
        }
        game().feedback.vibrate(89);
        if (!game().state.zvuky) return;
        game().feedback.play(sound::sndBrokovnice);
        // Each hit starts the count again: the shells fall once after the last.
        setTimer(kShellsTimer, runtime().secondsToSteps(0.5));
    }
};

void setUpSecretRoom(platform::Runtime& rt) {
    place(rt, kSecretRoomInfo);
    rt.create<objTlacitko>(350, 85);
    rt.create<objKorvas>(130, 270);
    rt.create<objBremov>(350, 280);
    rt.create<objZandor>(575, 275);
    place(rt, kOutOfSecretRoom);
}

}  // namespace

std::vector<platform::SceneDef> secretRoomScenes() {
    return {{scene::roomHospodaTajnaMistnost, true, "bgHospodaTajnaMistnost", setUpSecretRoom}};
}

}  // namespace world
