// The story world's frame: every scene, the ways between them, the map, the
// info buttons and examine-only objects, and the five ending scenes, played
// through the headless runtime.

#include <set>
#include <span>

#include "inventory/dispatch.h"
#include "inventory/inventory_panel.h"
#include "story_fixture.h"
#include "world/endings.h"

using testing_support::StoryTest;
namespace scene = core::scene;

namespace {

// The exit is given by its object name, which the script's tap command uses to find it.
struct Way {
    core::SceneName from;
    const char* exit;
    core::SceneName to;
};

// Every plain exit of every story scene.
const Way kPlainExits[] = {
    {scene::roomUlice, "objJdiNaMapuzUlice", scene::roomMapa},
    {scene::roomMapa, "objJdiDoUlicezMapy", scene::roomUlice},
    {scene::roomMapa, "objJdiDoHospodyzMapy", scene::roomHospodaVenku},
    {scene::roomMapa, "objJdiDoObchoduzMapy", scene::roomObchodVenku},
    {scene::roomMapa, "objJdiDoSefovaDomu", scene::roomSefuvDumVenku},
    {scene::roomHospodaVenku, "objJdiNaMapuzHospody", scene::roomMapa},
    {scene::roomHospodaVenku, "objJdiDoHospody", scene::roomHospodaUvnitr},
    {scene::roomHospodaTajnaMistnost, "objVyjdizTajneMistnosti", scene::roomHospodaUvnitr},
    {scene::roomObchodVenku, "objJdiNaMapuzHospody", scene::roomMapa},
    {scene::roomObchodVenku, "objVejdiDoObchodu", scene::roomObchodUvnitr},
    {scene::roomObchodVenku, "objJdiZaObchod", scene::roomObchodvZadu},
    {scene::roomObchodvZadu, "objVratSeZeZadu", scene::roomObchodVenku},
    {scene::roomObchodSeZbranema, "objJdiNaMapuzHospody", scene::roomMapa},
    {scene::roomSefuvDumDvere, "objJdiNaUliciPredSefuvDUm", scene::roomSefuvDumVenku},
    {scene::roomSefuvDumChodba, "objJdikSejfu", scene::roomSejf},
    {scene::roomSefuvDumChodba, "objJdiDoLoznice", scene::roomSefuvDumLoznice},
    {scene::roomSefuvDumLoznice, "objJdiNaChodbuzLoznice", scene::roomSefuvDumChodba},
    {scene::roomSejf, "objJdiNachodbuOdSejfu", scene::roomSefuvDumChodba},
};

struct Shown {
    core::SceneName scene;
    const char* object;
    int message;
};

// Each story scene except the map has a button here. Its message number is the same as the scene's
// first-entry description, where kDescriptions lists one.
const Shown kInfoButtons[] = {
    {scene::roomUlice, "objInfoUlice", 8},
    {scene::roomHospodaVenku, "objInfoHospodaVenku", 14},
    {scene::roomHospodaUvnitr, "objInfoHospoda", 19},
    {scene::roomHospodaTajnaMistnost, "objInfoTajnaMistnost", 40},
    {scene::roomObchodVenku, "objInfoObchodVenku", 71},
    {scene::roomObchodUvnitr, "objInfoObchodUvnitr", 65},
    {scene::roomObchodvZadu, "objInfoObchodVzadu", 50},
    {scene::roomObchodSeZbranema, "objInfoObchodSeZbranemi", 78},
    {scene::roomSefuvDumVenku, "objInfoSefuvDumVenku", 92},
    {scene::roomSefuvDumDvere, "objInfoSefuvDumDvere", 96},
    {scene::roomSefuvDumChodba, "objInfoSefuvDumChodba", 98},
    {scene::roomSefuvDumLoznice, "objInfoSefuvDumLoznice", 104},
    {scene::roomSejf, "objInfoSejf", 101},
};

const Shown kExamineOnly[] = {
    {scene::roomHospodaVenku, "objCedule", 17},
    {scene::roomHospodaVenku, "objOkno", 18},
    {scene::roomObchodvZadu, "objPica", 55},
    {scene::roomObchodSeZbranema, "objMotorovka", 82},
    {scene::roomSefuvDumLoznice, "objBryle", 103},
};

// The description each story scene shows on its first entry (the street's
// comes as play begins).
const std::pair<core::SceneName, int> kDescriptions[] = {
    {scene::roomMapa, 13},           {scene::roomHospodaVenku, 14},  {scene::roomHospodaUvnitr, 19},
    {scene::roomHospodaTajnaMistnost, 40}, {scene::roomObchodVenku, 71}, {scene::roomObchodUvnitr, 65},
    {scene::roomObchodvZadu, 50},    {scene::roomObchodSeZbranema, 78}, {scene::roomSefuvDumVenku, 92},
    {scene::roomSefuvDumDvere, 96},  {scene::roomSefuvDumChodba, 98}, {scene::roomSefuvDumLoznice, 104},
    {scene::roomSejf, 101},
};

// The fourteen scenes whose touch areas are measured below. A new story scene must be added here
// to be covered by those checks.
const core::SceneName kStoryScenes[] = {
    scene::roomUlice,           scene::roomMapa,           scene::roomHospodaVenku, scene::roomHospodaUvnitr,
    scene::roomHospodaTajnaMistnost, scene::roomObchodVenku, scene::roomObchodUvnitr, scene::roomObchodvZadu,
    scene::roomObchodSeZbranema, scene::roomSefuvDumVenku, scene::roomSefuvDumDvere, scene::roomSefuvDumChodba,
    scene::roomSefuvDumLoznice, scene::roomSejf,
};

// The comparisons are strict, so boxes that only share an edge do not overlap: one ending at 100
// and another starting at 100 are fine.
bool overlap(const platform::Box& a, const platform::Box& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

struct WorldTest : StoryTest {
    // The objects of the current scene, each as type@serial.
    std::vector<std::string> sceneObjects() {
        std::vector<std::string> out;
        // Persistent objects are left out because they do not belong to a single scene. The serial
        // tells one instance from another of the same type, so equal lists mean that the very same
        // objects are still there, not new copies.
        for (auto* o : g.runtime().objects())
            if (!o->persistent()) out.push_back(std::string(o->typeName()) + "@" + std::to_string(o->serial()));
        return out;
    }
};

}  // namespace

TEST_F(WorldTest, EveryPlainExitLeadsToItsPlaceVibrates3AndDoesNothingElse) {
    for (const Way& way : kPlainExits) {
        SCOPED_TRACE(std::string(way.from.value) + " " + way.exit);
        enter(way.to);  // its description is behind us
        enter(way.from);
        // Both snapshots are taken after the two visits, so a difference after the tap can only
        // come from the exit itself.
        std::string before = g.game().describeState(), slotsBefore = slots();
        g.run(std::string("tap ") + way.exit);
        EXPECT_EQ(scene(), way.to.value);
        // Comparing the whole list means one short buzz and no second one.
        EXPECT_EQ(vibrations(), std::vector<int>{3});
        EXPECT_TRUE(messages().empty());
        EXPECT_TRUE(sounds().empty());
        EXPECT_EQ(g.game().describeState(), before);
        EXPECT_EQ(slots(), slotsBefore);
    }
}

TEST_F(WorldTest, TheWayFromTheWallToTheMapActsWhenTheFingerIsLifted) {
    enter(scene::roomMapa);
    g.run("tap objJdiDoSefovaDomu");  // the map's places act on press: this lift must not count
    closeMessages();
    ASSERT_EQ(scene(), scene::roomSefuvDumVenku.value);
    // Drops what was recorded on the way here, so the checks below see only the wall's exit.
    clear();
    // Holding the finger down for three steps must neither change the scene nor vibrate; both
    // happen on the lift.
    g.run("press objJdiNaMapuzSefovaDomu\nstep 3");
    EXPECT_EQ(scene(), scene::roomSefuvDumVenku.value);
    EXPECT_TRUE(vibrations().empty());
    g.run("release\nstep");
    EXPECT_EQ(scene(), scene::roomMapa.value);
    EXPECT_EQ(vibrations(), std::vector<int>{3});
}

TEST_F(WorldTest, ALiftOnTheWallExitAfterAPressOnTheMapStaysOutsideTheWall) {
    // Visiting the wall first gets its description out of the way, so no message comes up when the
    // press below leads there.
    enter(scene::roomSefuvDumVenku);
    enter(scene::roomMapa);
    // A press on the map where, outside the wall, the map exit lies.
    auto* exit = g.runtime().findVisibleByName("objJdiDoSefovaDomu");
    ASSERT_NE(exit, nullptr);
    // Moves the map's place so that one touch point serves both scenes.
    exit->x = 56;
    exit->y = 494;
    // The press half of the tap changes to the wall and the lift half then falls on the wall's own
    // exit. Since that exit did not get the press, it must not send the player back.
    g.run("tap 56 494");
    EXPECT_EQ(scene(), scene::roomSefuvDumVenku.value);
}

TEST_F(WorldTest, EachSceneDescribesItselfOnItsFirstEntryOnly) {
    for (auto [where, description] : kDescriptions) {
        SCOPED_TRACE(where.value);
        // Uses goTo and a single step so that the description is still on record when it is
        // checked.
        g.game().goTo(where);
        step();
        EXPECT_EQ(messages(), std::vector<int>{description});
        closeMessages();
        // Leaves and comes back by the same call. This second entry must stay silent, which shows
        // that the first one was remembered.
        enter(scene::roomUlice);
        g.game().goTo(where);
        step();
        EXPECT_TRUE(messages().empty());
        enter(scene::roomUlice);
    }
}

TEST_F(WorldTest, WithPopUpsOffNoSceneDescribesItself) {
    // Turned off before any of these scenes is entered, so each entry below is a first one and
    // would otherwise speak.
    g.state().vyskakovaciHlasky = 0;
    for (auto [where, description] : kDescriptions) {
        g.game().goTo(where);
        step();
        EXPECT_TRUE(messages().empty()) << where.value;
    }
}

TEST_F(WorldTest, InfoButtonsAndExamineOnlyObjectsSpeakEveryTimeEvenWithPopUpsOff) {
    g.state().vyskakovaciHlasky = 0;
    // The two arrays have different lengths, 13 and 5, and spans let one loop walk both.
    for (std::span<const Shown> table : {std::span<const Shown>(kInfoButtons), std::span<const Shown>(kExamineOnly)})
        for (const Shown& s : table) {
            SCOPED_TRACE(s.object);
            enter(s.scene);
            // The first message is answered before the second tap. Two equal messages and two
            // buzzes show that, unlike the descriptions, these do not stop after the first time.
            g.run(std::string("tap ") + s.object + "\nanswer ok\ntap " + s.object);
            EXPECT_EQ(messages(), (std::vector<int>{s.message, s.message}));
            EXPECT_EQ(vibrations(), (std::vector<int>{3, 3}));
            EXPECT_EQ(scene(), s.scene.value);
            closeMessages();
        }
}

TEST_F(WorldTest, AScenePlayerLeavesIsFoundAsHeLeftItByExitMapOrMenu) {
    enter(scene::roomSefuvDumChodba);
    // Serials are part of this snapshot, so the checks below fail if the hall is rebuilt, even
    // with the same objects in it.
    auto hall = sceneObjects();
    // The back key leaves for the menu, and its play button must lead to the hall again, not to a
    // starting scene.
    g.run("back\ntap objBtnPlay");
    EXPECT_EQ(scene(), scene::roomSefuvDumChodba.value);
    EXPECT_EQ(sceneObjects(), hall);
    g.run("tap objJdikSejfu");
    closeMessages();
    // Taken after the first visit's description is closed, so that it can be compared with the
    // room on the second visit.
    auto safeRoom = sceneObjects();
    g.run("tap objJdiNachodbuOdSejfu");
    EXPECT_EQ(sceneObjects(), hall);
    g.run("tap objJdikSejfu");
    EXPECT_EQ(sceneObjects(), safeRoom);

    enter(scene::roomMapa);
    enter(scene::roomHospodaVenku);
    auto pubFront = sceneObjects();
    // Goes out by the pub's exit and in again by the map's place. The objects must be the same and
    // the description must not come again.
    g.run("tap objJdiNaMapuzHospody\ntap objJdiDoHospodyzMapy");
    EXPECT_EQ(scene(), scene::roomHospodaVenku.value);
    EXPECT_EQ(sceneObjects(), pubFront);
    EXPECT_TRUE(messages().empty());
}

TEST_F(WorldTest, TheGunStoreStaysCoveredOnTheMapUntilTheHoboHasToldOfIt) {
    enter(scene::roomMapa);
    auto* cover = g.runtime().findVisibleByName("objKrytkaObchoduSeZbranemi");
    ASSERT_NE(cover, nullptr);
    // A copy of the box, kept for comparison once the sprite is gone.
    platform::Box area = cover->bbox();
    // While covered, a touch here does nothing at all: no way in, no message and no buzz.
    g.run("tap objKrytkaObchoduSeZbranemi\nstep 5");
    EXPECT_EQ(scene(), scene::roomMapa.value);
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(vibrations().empty());
    EXPECT_NE(cover->sprite(), nullptr);

    enter(scene::roomUlice);
    g.state().obchodSeZbranemi = 1;  // the hobo has had his beer
    enter(scene::roomMapa);  // before its first step: the first frame shows the gun store
    // The pointer was found before the map was left and is still good, because a scene's objects
    // are kept while the player is elsewhere. Only the picture goes; the two lines below check
    // that the touch area stays in place.
    EXPECT_EQ(cover->sprite(), nullptr);
    EXPECT_EQ(cover->bbox().left, area.left);
    EXPECT_EQ(cover->bbox().bottom, area.bottom);
    // The same spot of the map now leads into the gun store, with the buzz of the other exits.
    g.run("tap 560 420");
    EXPECT_EQ(scene(), scene::roomObchodSeZbranema.value);
    EXPECT_EQ(vibrations(), std::vector<int>{3});
}

// Told of the gun store before the map was ever opened: its first frame shows it.
TEST_F(WorldTest, AMapFirstOpenedAfterTheHoboHasToldShowsTheGunStore) {
    g.state().obchodSeZbranemi = 1;
    enter(scene::roomMapa);
    // Checked with no step in between, so the cover must already be bare when the map is first
    // entered.
    EXPECT_EQ(object("objKrytkaObchoduSeZbranemi").sprite(), nullptr);
}

TEST_F(WorldTest, NoTwoTouchAreasOfAStorySceneOverlapAndNoneLiesUnderThePanel) {
    for (core::SceneName where : kStoryScenes) {
        enter(where);
        // Only objects that can receive a touch are collected: not persistent, visible and with a
        // box that is not empty.
        std::vector<platform::Object*> touchable;
        for (auto* o : g.runtime().objects())
            if (!o->persistent() && o->visible && !o->bbox().empty()) touchable.push_back(o);
        for (size_t i = 0; i < touchable.size(); ++i) {
            // The inventory panel takes up the right side of the screen, so no touch area may
            // reach past x = 754.
            EXPECT_LE(touchable[i]->bbox().right, 754) << where.value << " " << touchable[i]->typeName();
            // Starting at i + 1 compares each pair once and never an object with itself.
            for (size_t j = i + 1; j < touchable.size(); ++j)
                EXPECT_FALSE(overlap(touchable[i]->bbox(), touchable[j]->bbox()))
                    << where.value << ": " << touchable[i]->typeName() << " and " << touchable[j]->typeName();
        }
    }
}

TEST_F(WorldTest, EverythingToTouchInAStorySceneIsAtLeastAFingertipWideAndHigh) {
    constexpr double kFingertip = 44;  // logical pixels
    for (core::SceneName where : kStoryScenes) {
        enter(where);
        for (auto* o : g.runtime().objects()) {
            platform::Box b = o->bbox();
            // An empty box cannot be touched, and measuring it would fail the test for no reason.
            if (o->persistent() || !o->visible || b.empty()) continue;
            EXPECT_GE(b.right - b.left, kFingertip) << where.value << " " << o->typeName();
            EXPECT_GE(b.bottom - b.top, kFingertip) << where.value << " " << o->typeName();
        }
    }
}

TEST_F(WorldTest, EverySceneCanBeEnteredAndDrawnAndCreatesEveryDispatchTarget) {
    // Gathers the type of every object met in any scene. Types are compared by address, as the
    // dispatch targets are pointers to the same type objects.
    std::set<const platform::ObjectType*> created;
    auto shot = testing_support::freshDir("shots");
    for (const std::string& name : g.runtime().sceneNames()) {
        SCOPED_TRACE(name);
        g.state().konec = 1;  // the arrest and nuclear scenes tell a cause
        // The scene names come from the runtime, so a newly registered scene is covered without
        // changing this test.
        g.runtime().goTo(name);
        step();
        EXPECT_EQ(scene(), name);
        for (auto* o : g.runtime().objects()) created.insert(&o->objectType());
        // Saving the picture is the check that the scene can be drawn; one file per scene is left
        // in the shots folder.
        EXPECT_TRUE(g.platform().screenshot(shot / (name + ".png")));
        closeMessages();
    }
    // Runs after all the scenes have been visited. A target type that no scene creates could never
    // be given an item, so its dispatch entry would be dead.
    for (const auto* target : inventory::allDispatchTargets()) {
        ASSERT_NE(target, nullptr);
        EXPECT_TRUE(created.count(target)) << target->name << " is offered items but no scene creates it";
    }
}

// The endings

namespace {

using world::Ending;

// What one ending must do, from the scene it opens to the way it lets the player start again.
struct EndingCase {
    Ending ending;
    core::SceneName scene;
    int message;
    // Key that the ending must write to the data file, as in "plaz=1".
    const char* achievement;
    std::vector<int> vibrations;  // from the start of the ending on
    bool restartsAnywhere;        // else only from the restart spot
};

// Eleven endings share five scenes: six lead to the arrest and two to the nuclear scene, so there
// the message and the key tell them apart.
const EndingCase kEndingCases[] = {
    {Ending::ArrestBarman, scene::roomPolicie, 129, "hospodsky", {113}, true},
    {Ending::ArrestFingerprints, scene::roomPolicie, 130, "rukavice", {113}, true},
    {Ending::ArrestShopCamera, scene::roomPolicie, 131, "bezpecnostniKamera", {113}, true},
    {Ending::ArrestHiddenCamera, scene::roomPolicie, 132, "skrytaKamera", {113}, true},
    {Ending::ArrestShots, scene::roomPolicie, 133, "vystrely", {113}, true},
    {Ending::ArrestDoorbell, scene::roomPolicie, 155, "zvonek", {113}, true},
    {Ending::NukeShotBySeller, scene::roomAtomovka, 126, "prodejceZbraniAtomovka", {79}, true},
    {Ending::NukeLaunched, scene::roomAtomovka, 121, "odpaleniAtomovky", {79}, true},
    {Ending::Beach, scene::roomPlaz, 119, "plaz", {3}, true},
    {Ending::AlleyDeath, scene::roomObchodMrtvy, 134, "reznik", {3}, false},
    {Ending::ShotBySeller, scene::roomZastrelenProdavacem, 81, "zastrelenProdavacem", {}, false},
};

struct EndingTest : StoryTest {
    // Two items are carried first, so there is something in the inventory that the ending has to
    // clear away.
    void reach(Ending ending) {
        carry({&inventory::objFlaskaInv::type, &inventory::objPivoInv::type});
        world::startEnding(g.runtime(), ending);
        step();
    }
};

}  // namespace

TEST_F(EndingTest, EachEndingTellsItsStoryWritesItsKeyShowsNoPanelAndIgnoresBack) {
    for (const EndingCase& c : kEndingCases) {
        SCOPED_TRACE(c.scene.value);
        // Each round starts play anew, so the messages and buzzes of the ending before do not
        // count in this one.
        startPlay();
        // With pop-ups off the ending must still tell its story.
        g.state().vyskakovaciHlasky = 0;
        reach(c.ending);
        EXPECT_EQ(scene(), c.scene.value);
        ASSERT_FALSE(messages().empty());
        // Only the first message is compared, because an ending may say more later, as the beach
        // does once its first message is closed.
        EXPECT_EQ(messages().front(), c.message);
        EXPECT_EQ(vibrations(), c.vibrations);
        EXPECT_NE(g.dataFile().find(std::string(c.achievement) + "=1"), std::string::npos);
        // Neither the panel nor any item object may be left, although reach() had the player
        // carrying two.
        EXPECT_EQ(g.runtime().find<inventory::objInventar>(), nullptr);
        EXPECT_TRUE(g.runtime().instances(inventory::objInvParent::type).empty());
        // The back key must neither leave the ending nor record a room to return to.
        g.run("back\nstep 3");
        EXPECT_EQ(scene(), c.scene.value);
        EXPECT_TRUE(g.state().navratovaMistnost.empty());
        closeMessages();
        g.run("tap 300 460");  // an empty spot of every ending scene
        // The two endings with their own restart spot must ignore a touch elsewhere; the other
        // nine restart exactly once.
        EXPECT_EQ(g.events("restart").size(), c.restartsAnywhere ? 1u : 0u);
        // Those two are restarted directly, so that the next round begins from the same place as
        // after the others.
        if (!c.restartsAnywhere) g.runtime().restart();
        step();
    }
}

TEST_F(EndingTest, APressInTheArrestSceneStopsTheBuzzEvenWithVibrationOff) {
    reach(Ending::ArrestDoorbell);
    closeMessages();
    // Turned off only after the ending has begun its buzz. The press must still send the stop, or
    // the phone would go on buzzing.
    g.state().vibrace = 0;
    clear();
    g.run("tap 480 270");
    EXPECT_EQ(g.events("vibrate-stop").size(), 1u);
    EXPECT_EQ(g.events("restart").size(), 1u);
    EXPECT_EQ(scene(), scene::roomStart.value);
}

TEST_F(EndingTest, TheNuclearBlastIsSilentWithSoundsOffAndLoudWithThemOn) {
    reach(Ending::NukeLaunched);
    EXPECT_EQ(sounds(), std::vector<std::string>{"sndVyvuch"});
    startPlay();
    g.state().zvuky = 0;
    g.state().vibrace = 0;
    // Clears the cause left by the first ending, so that message 126 below comes from the second
    // one.
    g.state().konec = 0;
    reach(Ending::NukeShotBySeller);
    // The settings silence the blast and the buzz, but the message must still be told.
    EXPECT_TRUE(sounds().empty());
    EXPECT_TRUE(vibrations().empty());
    EXPECT_EQ(messages(), std::vector<int>{126});
}

TEST_F(EndingTest, TheBeachSaysItsLastWordsOnceAndOnlyAfterTheFirstAreClosed) {
    reach(Ending::Beach);
    // Thirty steps with the first message open show that time alone does not bring the second.
    step(30);
    EXPECT_EQ(messages(), std::vector<int>{119});
    g.run("answer ok");
    EXPECT_EQ(messages(), (std::vector<int>{119, 120}));
    // Closing the second message and waiting must not bring it up again.
    g.run("answer ok\nstep 30");
    EXPECT_EQ(messages(), (std::vector<int>{119, 120}));
}

TEST_F(EndingTest, TheButcherOpensTheVideoAndOnlyTheRestartSpotRestarts) {
    reach(Ending::AlleyDeath);
    closeMessages();
    clear();
    g.run("tap objReznik");
    // The whole list is compared, so one tap opens the video once, and the scene stays as it was.
    EXPECT_EQ(g.events("open-url"), std::vector<std::string>{"http://127.0.0.1:8765/web/video.html"});
    EXPECT_EQ(vibrations(), std::vector<int>{3});
    EXPECT_EQ(scene(), scene::roomObchodMrtvy.value);
    clear();
    g.run("tap objInfoObchodVzaduKonec");
    std::vector<std::string> feedback;
    // Keeps the buzzes and messages in the order they happened. The cut drops the field before the
    // first space and keeps at most 11 characters, just enough for "message 134"; the shorter
    // "vibrate 3" fits whole. The buzz must come before the message.
    for (const auto& line : g.transcript())
        if (line.find(" vibrate ") != std::string::npos || line.find(" message ") != std::string::npos)
            feedback.push_back(line.substr(line.find(' ') + 1, 11));
    EXPECT_EQ(feedback, (std::vector<std::string>{"vibrate 3", "message 134"}));
    closeMessages();
    clear();
    g.run("tap objObchodVzaduKonec");
    // This restart spot gives no buzz, unlike the one in the gun store.
    EXPECT_TRUE(vibrations().empty());
    EXPECT_EQ(g.events("restart").size(), 1u);
}

TEST_F(EndingTest, TheHoleInTheGunStoreTellsWhereTheBulletWentAndItsSpotRestarts) {
    reach(Ending::ShotBySeller);
    closeMessages();
    // Drops the ending's own message, so the list below holds only what the hole says.
    clear();
    g.run("tap objDiraVeZbranich");
    EXPECT_EQ(messages(), std::vector<int>{124});
    EXPECT_EQ(vibrations(), std::vector<int>{3});
    closeMessages();
    clear();
    g.run("tap objZastrelenProdavacemKonec");
    // Here the restart spot does buzz before the game starts again.
    EXPECT_EQ(vibrations(), std::vector<int>{3});
    EXPECT_EQ(g.events("restart").size(), 1u);
}
