/*
 * Ends the game: a table lookup turns an ending into the cause number, achievement, vibration and
 * scene that belong to it, and the objects of that scene show the messages and take the press that
 * restarts. The two halves meet in state.konec, which has to be set before the scene's controller
 * is created and reads it. Six arrests share one scene and two nuclear endings another, told apart
 * by that number, while the other three endings have a scene to themselves.
 */
#include "world/endings.h"

#include <algorithm>

#include "inventory/inventory_panel.h"
#include "platform/fatal.h"
#include "world/story_kit.h"

namespace world {

namespace {

using core::AchievementKey;
namespace scene = core::scene;
namespace achievement = core::achievement;

struct EndingRow {
    Ending ending;
    SceneName scene;
    int konec;                        // the cause the scene reads, or 0
    // A null here does not mean an ending without an achievement: those scenes write their own
    // when their objects are created.
    const AchievementKey* starterKey; // written by the starter, or nullptr
    int vibration;                    // by the starter, or 0
};

// Rows are found by value, so their order is free, but every Ending needs one because startEnding
// dereferences the result of the search. A non-zero konec must stay within its scene's table of
// causes: ArrestHiddenCamera sets 4, causeIndex makes that 3, and the arrest scene shows message
// 132.
constexpr EndingRow kEndings[] = {
    {Ending::ArrestBarman, scene::roomPolicie, 1, &achievement::hospodsky, 0},
    {Ending::ArrestFingerprints, scene::roomPolicie, 2, &achievement::rukavice, 0},
    {Ending::ArrestShopCamera, scene::roomPolicie, 3, &achievement::bezpecnostniKamera, 0},
    {Ending::ArrestHiddenCamera, scene::roomPolicie, 4, &achievement::skrytaKamera, 0},
    {Ending::ArrestShots, scene::roomPolicie, 5, &achievement::vystrely, 0},
    {Ending::ArrestDoorbell, scene::roomPolicie, 6, &achievement::zvonek, 0},
    {Ending::NukeShotBySeller, scene::roomAtomovka, 1, nullptr, 0},
    {Ending::NukeLaunched, scene::roomAtomovka, 2, nullptr, 0},
    {Ending::Beach, scene::roomPlaz, 0, nullptr, 3},
    {Ending::AlleyDeath, scene::roomObchodMrtvy, 0, nullptr, 3},
    {Ending::ShotBySeller, scene::roomZastrelenProdavacem, 0, nullptr, 0},
};

// The arrest scene's message for each cause 1..6.
constexpr int kArrestMessages[] = {129, 130, 131, 132, 133, 155};

struct NukeCause {
    int message;
    AchievementKey key;
};
// Ordered by konec: 1 is the seller's shot at the warhead, 2 the launch.
constexpr NukeCause kNukeCauses[] = {{126, achievement::prodejceZbraniAtomovka}, {121, achievement::odpaleniAtomovky}};

// The cause `konec` as an index into a table of `count` causes numbered from 1.
size_t causeIndex(int konec, size_t count, const char* scene) {
    // The lower bound is tested first, so the cast never meets a negative number. With a count of
    // 6, konec 6 gives index 5, while 0 and 7 both go to the fatal error.
    if (konec < 1 || static_cast<size_t>(konec) > count)
        platform::fatal(std::string(scene) + " entered with konec " + std::to_string(konec));
    return static_cast<size_t>(konec - 1);
}

// The controllers of the arrest, nuclear and beach scenes: no picture, a
// press anywhere restarts.
class EndingController : public core::GameObject {
    DRV_OBJECT(EndingController, core::GameObject)
public:
    void onPressAnywhere() override { runtime().restart(); }
};

// Shows only the message of its cause, since startEnding has already written the achievement for
// all six arrests.
class objKonecPolicie : public EndingController {
    DRV_OBJECT(objKonecPolicie, EndingController)
public:
    void onCreate() override {
        say(game(), kArrestMessages[causeIndex(game().state.konec, 6, scene::roomPolicie.value)], 113);
    }
    // The long arrest buzz is stopped whatever the vibration setting.
    void onPressAnywhere() override {
        game().feedback.stopVibration();
        EndingController::onPressAnywhere();
    }
};

class objKonecAtomovka : public EndingController {
    DRV_OBJECT(objKonecAtomovka, EndingController)
public:
    void onCreate() override {
        // One lookup picks both message and achievement, so the two cannot disagree about the
        // cause.
        const NukeCause& cause = kNukeCauses[causeIndex(game().state.konec, 2, scene::roomAtomovka.value)];
        game().feedback.message(cause.message);
        game().settings.setAchievement(cause.key);
        game().feedback.vibrate(79);
        game().feedback.play(core::sound::sndVyvuch);
    }
};

class objKonecPlaz : public EndingController {
    DRV_OBJECT(objKonecPlaz, EndingController)
public:
    void onCreate() override {
        // The id is kept so that onDialogAnswer can tell this dialog from others. That of message
        // 120 is not kept, so closing the last words does not bring them up again.
        msg = game().feedback.message(119);
        game().settings.setAchievement(achievement::plaz);
    }
    void onDialogAnswer(core::Id dialog, platform::DialogStatus) override {
        if (dialog == msg) game().feedback.message(120);
    }
    core::Id msg;  // message 119, whose closing brings the last words
};

// A press on this figure opens the video and does not restart, which is why the scene has a
// separate restart spot instead of an EndingController.
class objReznik : public core::GameObject {
    DRV_OBJECT(objReznik, core::GameObject)
public:
    void onCreate() override {
        setSprite("sprReznik");
        game().feedback.message(134);
        game().settings.setAchievement(achievement::reznik);
    }
    void onPress() override {
        game().feedback.vibrate(3);
        game().services().urls.open(game().config().videoUrl);
    }
};

class objDiraVeZbranich : public core::GameObject {
    DRV_OBJECT(objDiraVeZbranich, core::GameObject)
public:
    void onCreate() override {
        setSprite("sprDiraVeZbranich");
        game().feedback.message(81);
        // Written on entry because the ShotBySeller row leaves its starterKey null.
        game().settings.setAchievement(achievement::zastrelenProdavacem);
    }
    void onPress() override {
        say(game(), 124, 3);
    }
};

// The restart spot of a death scene.
class RestartSpot : public core::GameObject {
    DRV_OBJECT(RestartSpot, core::GameObject)
public:
    // The flag is the one difference between the two death scenes' spots; each subclass fixes it,
    // so both can be created without arguments.
    explicit RestartSpot(bool vibrates) : vibrates_(vibrates) {}
    void onCreate() override { setSprite("sprBtnRestart"); }
    void onPress() override {
        if (vibrates_) game().feedback.vibrate(3);
        runtime().restart();
    }

private:
    bool vibrates_;
};

class objObchodVzaduKonec : public RestartSpot {
    DRV_OBJECT(objObchodVzaduKonec, RestartSpot)
public:
    objObchodVzaduKonec() : RestartSpot(false) {}
};

class objZastrelenProdavacemKonec : public RestartSpot {
    DRV_OBJECT(objZastrelenProdavacemKonec, RestartSpot)
public:
    objZastrelenProdavacemKonec() : RestartSpot(true) {}
};

const InfoRow kButcherInfo{{"objInfoObchodVzaduKonec", &StoryInfoButton::type}, 134, true};

constexpr Point kRestartSpotAt{880, 470};

}  // namespace

void startEnding(platform::Runtime& rt, Ending ending) {
    // A reference into the static table, so it stays valid through the whole call.
    const EndingRow& row = *std::find_if(std::begin(kEndings), std::end(kEndings),
                                         [ending](const EndingRow& r) { return r.ending == ending; });
    core::Game& game = core::gameOf(rt);
    inventory::scrVymazInventar(rt);
    // Zero leaves konec as it was, which does no harm because the scenes of those rows do not read
    // it.
    if (row.konec) game.state.konec = row.konec;
    if (row.starterKey) game.settings.setAchievement(*row.starterKey);
    if (row.vibration) game.feedback.vibrate(row.vibration);
    // Comes last, after konec and the achievement are in place for the scene to be entered.
    game.goTo(row.scene);
}

// The controllers stand at 0, 0 because they have no picture and react to a press anywhere; the
// two death scenes place visible objects instead.
std::vector<platform::SceneDef> endingScenes() {
    return {
        {scene::roomPolicie, false, "bgPolicie", [](platform::Runtime& rt) { rt.create<objKonecPolicie>(0, 0); }},
        {scene::roomAtomovka, false, "bgAtomovka", [](platform::Runtime& rt) { rt.create<objKonecAtomovka>(0, 0); }},
        {scene::roomPlaz, false, "bgPlaz", [](platform::Runtime& rt) { rt.create<objKonecPlaz>(0, 0); }},
        {scene::roomObchodMrtvy, false, "bgObchodMrtvy",
         [](platform::Runtime& rt) {
             rt.create<objReznik>(480, 280);
             place(rt, kButcherInfo);
             rt.create<objObchodVzaduKonec>(kRestartSpotAt.x, kRestartSpotAt.y);
         }},
        {scene::roomZastrelenProdavacem, false, "bgZastrelenProdavacem",
         [](platform::Runtime& rt) {
             rt.create<objDiraVeZbranich>(480, 200);
             rt.create<objZastrelenProdavacemKonec>(kRestartSpotAt.x, kRestartSpotAt.y);
         }},
    };
}

}  // namespace world
