// The boss's house: the wall, the door and its bell, the hidden camera, the
// two in the bed, the safe under the carpet, and the judgement on the way
// out of the hall, played through the headless runtime.

#include "inventory/dispatch.h"
#include "inventory/inventory_panel.h"
#include "story_fixture.h"

using namespace inventory;
using testing_support::StoryTest;
namespace scene = core::scene;

namespace {

using Ints = std::vector<int>;
using Names = std::vector<std::string>;

// Steps shared by the tests below. shoot and disableTheCamera fetch their tool and go to their
// room by themselves, so a test can call them from any room. disableTheCamera and emptyTheSafe
// close the messages they cause, while shoot leaves its message open for the test to read.
struct BossHouseTest : StoryTest {
    // The newline in front makes the key start a line, so a key that is merely the tail of a
    // longer one does not match.
    bool hasAchievement(const std::string& key) { return g.dataFile().find("\n" + key + "=1") != std::string::npos; }
    // The newline at the end makes the number exact: looking for 1 does not match a line that says
    // 12.
    bool recordedKills(int n) {
        return g.dataFile().find("tvojeVrazdy=" + std::to_string(n) + "\n") != std::string::npos;
    }
    void drag(const platform::ObjectType& kind, const std::string& onto) {
        g.run(std::string("drag ") + kind.name + " " + onto);
    }
    // A new run on a fresh data.dat; what the last one left open is closed
    // first.
    void startAgain() {
        closeMessages();
        // Removing a file that is not there is no error, so the first pass of a loop may call this
        // too. It has to come before startPlay, or the new run would begin with the old run's
        // kills and achievements on disk.
        std::filesystem::remove(g.dataDir() / "data.dat");
        startPlay();
    }
    // Goes to `where` unless the player is there already.
    void beIn(core::SceneName where) {
        // Two shots in a row thus happen in one visit to the bedroom, without entering it again in
        // between.
        if (scene() != where.value) enter(where);
    }
    // Carries `weapon` into the bedroom and uses it on `victim`.
    void shoot(const platform::ObjectType& weapon, const std::string& victim) {
        // A weapon already carried is not added again. That matters on a full inventory, where
        // there is no slot for another.
        if (!carries(weapon)) carry({&weapon});
        beIn(scene::roomSefuvDumLoznice);
        drag(weapon, victim);
    }
    // Leaves the player in the hall with the pliers still in the inventory, so leaveTheHall can
    // follow directly.
    void disableTheCamera() {
        if (!carries(objKlesteInv::type)) carry({&objKlesteInv::type});
        beIn(scene::roomSefuvDumChodba);
        drag(objKlesteInv::type, "objSkrytaKamera");
        closeMessages();
    }
    // The key from the dead boss, the trapdoor and the money into the
    // briefcase.
    void emptyTheSafe() {
        // The boss must be dead and a slot must be free, or the press on him yields no key. The
        // safe is then worked in a fixed order: the press uncovers the trapdoor, the key opens it,
        // and the briefcase takes the money.
        enter(scene::roomSefuvDumLoznice);
        g.run("tap objSef");
        closeMessages();
        // A failed ASSERT returns from this helper only. The calling test goes on, so its later
        // failures may be mere consequences of this one.
        ASSERT_TRUE(carries(objKlicek::type));
        carry({&objKufrikInv::type});
        enter(scene::roomSejf);
        // The answer closes the message about the trapdoor before the key is dragged onto it.
        g.run("tap objSejf\nanswer ok");
        drag(objKlicek::type, "objSejf");
        closeMessages();
        drag(objKufrikInv::type, "objSejf");
        closeMessages();
        ASSERT_EQ(g.state().mamPrachy, 1);
    }
    void leaveTheHall() {
        beIn(scene::roomSefuvDumChodba);
        // Drops what the earlier steps recorded, so the messages and vibrations a test reads
        // afterwards come from the exit and the scene it leads to.
        clear();
        g.run("tap objJdiPredDvere");
    }
    void expectInventoryCleared() {
        EXPECT_EQ(g.runtime().find<objInventar>(), nullptr);
        EXPECT_TRUE(g.runtime().instances(objInvParent::type).empty());
    }
};

}  // namespace

// Outside the wall

TEST_F(BossHouseTest, TheWallIsTooDarkUntilTheChargedFlashlightLightsItForGood) {
    enter(scene::roomSefuvDumVenku);
    g.run("tap objJdiPredSefuvDum");
    EXPECT_EQ(messages(), Ints{93});
    EXPECT_EQ(vibrations(), Ints{3});
    EXPECT_EQ(scene(), scene::roomSefuvDumVenku.value);
    closeMessages();

    // The order of carrying fixes the slots: the charged flashlight sits in the third, which is
    // the one that must be empty once it has been used.
    carry({&objBaterka::type, &objSirkyInv::type, &objBaterkaNabita::type});
    const std::pair<const platform::ObjectType*, int> kWrongLights[] = {{&objBaterka::type, 95},
                                                                         {&objSirkyInv::type, 125}};
    for (auto [light, message] : kWrongLights) {
        // The lists are compared whole, so a record left from the previous light would fail the
        // next one.
        clear();
        drag(*light, "objJdiPredSefuvDum");
        EXPECT_EQ(messages(), Ints{message}) << light->name;
        EXPECT_EQ(vibrations(), Ints{21}) << light->name;
        closeMessages();
    }
    EXPECT_EQ(frameOf("objJdiPredSefuvDum"), 0);
    // The wrong lights are not used up, and each went back to its own slot.
    EXPECT_EQ(slots(), "objBaterka,objSirkyInv,objBaterkaNabita,-,-,-,-,-,-,-,-,-");

    clear();
    drag(objBaterkaNabita::type, "objJdiPredSefuvDum");
    EXPECT_EQ(messages(), Ints{94});
    EXPECT_EQ(vibrations(), Ints{3});
    EXPECT_EQ(frameOf("objJdiPredSefuvDum"), 1);
    EXPECT_EQ(slots(), "objBaterka,objSirkyInv,-,-,-,-,-,-,-,-,-,-");  // used up
    closeMessages();

    enter(scene::roomMapa);  // still lit when the player comes back
    enter(scene::roomSefuvDumVenku);
    EXPECT_EQ(frameOf("objJdiPredSefuvDum"), 1);
    g.run("tap objJdiPredSefuvDum");
    EXPECT_EQ(scene(), scene::roomSefuvDumDvere.value);
    EXPECT_EQ(vibrations(), Ints{3});
    EXPECT_EQ(messages(), Ints{96});  // the door's description, nothing from the wall
}

// At the door

TEST_F(BossHouseTest, TheDoorOpensOnTheFirstPressAndLetsThePlayerInOnTheNext) {
    enter(scene::roomSefuvDumDvere);
    g.run("tap objSefuvDumDvere");
    EXPECT_EQ(messages(), Ints{97});
    EXPECT_EQ(vibrations(), Ints{3});
    EXPECT_EQ(frameOf("objSefuvDumDvere"), 1);
    EXPECT_EQ(scene(), scene::roomSefuvDumDvere.value);
    closeMessages();

    enter(scene::roomSefuvDumVenku);  // it stays open
    enter(scene::roomSefuvDumDvere);
    g.run("tap objSefuvDumDvere");
    EXPECT_EQ(scene(), scene::roomSefuvDumChodba.value);
    EXPECT_EQ(vibrations(), Ints{3});
}

TEST_F(BossHouseTest, TheDoorbellArrestsAtOnceEvenAfterTheMurderAndWithTheMoney) {
    for (bool afterTheDeed : {false, true}) {
        SCOPED_TRACE(afterTheDeed ? "after the deed" : "on arrival");
        startAgain();
        // The second pass prepares the cleanest case there is: gloves, no camera, a silenced shot
        // and the money. The way out of the hall would reward exactly this with the beach, so an
        // arrest here shows that the bell asks about none of it.
        if (afterTheDeed) {
            carry({&objRukaviceInv::type});
            disableTheCamera();
            shoot(objPistoleSTlumicem::type, "objSef");
            closeMessages();
            emptyTheSafe();
        }
        enter(scene::roomSefuvDumDvere);
        g.run("tap objZvonek");
        EXPECT_EQ(scene(), scene::roomPolicie.value);
        EXPECT_EQ(g.state().konec, 6);
        EXPECT_TRUE(hasAchievement("zvonek"));
        EXPECT_EQ(messages(), Ints{155});       // the arrest scene's, no question
        EXPECT_EQ(vibrations(), Ints{113});     // the arrest scene's alone
        expectInventoryCleared();
    }
}

// The hall

TEST_F(BossHouseTest, TheHiddenCameraSpeaksWhileItWorksAndThePliersDisableItEveryTime) {
    enter(scene::roomSefuvDumChodba);
    g.run("tap objSkrytaKamera");
    EXPECT_EQ(messages(), Ints{100});
    EXPECT_EQ(vibrations(), Ints{3});
    closeMessages();
    carry({&objKlesteInv::type});
    // The second pass starts with the camera already disabled, at frame 1, and expects the same
    // words and the same buzz from the pliers.
    for (int time = 0; time < 2; ++time) {
        clear();
        drag(objKlesteInv::type, "objSkrytaKamera");
        EXPECT_EQ(messages(), Ints{99});
        EXPECT_EQ(vibrations(), Ints{3});
        EXPECT_EQ(frameOf("objSkrytaKamera"), 1);
        EXPECT_TRUE(carries(objKlesteInv::type));
        closeMessages();
        clear();
        g.run("tap objSkrytaKamera");  // disabled: only a buzz
        EXPECT_TRUE(messages().empty());
        EXPECT_EQ(vibrations(), Ints{3});
    }
}

namespace {

// One run through the hall's exit: the conditions first, then what must come of them. The murder,
// the shots and the money are set straight in the state, while the camera and the gloves are
// arranged through play.
struct Judged {
    bool murder, loudShots, cameraWorking, gloves, money;
    core::SceneName to;
    int konec;        // 0: none set
    const char* key;  // the achievement written, or none
    const char* what;
};

// Rows with several causes at once fix which one wins. The fourth has loud shots, a working camera
// and no gloves: it must end with konec 5 for the shots, not 4 for the camera or 2 for the prints.
// Money is looked at last, so it saves nobody from an arrest.
const Judged kJudgements[] = {
    {false, false, true, false, false, scene::roomSefuvDumDvere, 0, nullptr, "no murder, every cause of arrest"},
    {false, false, false, true, false, scene::roomSefuvDumDvere, 0, nullptr, "no murder, camera out, gloves"},
    {true, true, false, true, true, scene::roomPolicie, 5, "vystrely", "loud shots spoil a clean job"},
    {true, true, true, false, false, scene::roomPolicie, 5, "vystrely", "loud shots before the camera and prints"},
    {true, false, true, false, false, scene::roomPolicie, 4, "skrytaKamera", "the camera before the prints"},
    {true, false, true, true, true, scene::roomPolicie, 4, "skrytaKamera", "the camera, with gloves and money"},
    {true, false, false, false, true, scene::roomPolicie, 2, "rukavice", "no gloves, even with the money"},
    {true, false, false, true, false, scene::roomSefuvDumDvere, 0, nullptr, "a clean job, no money yet"},
    {true, false, false, true, true, scene::roomPlaz, 0, "plaz", "a clean job with the money"},
};

}  // namespace

TEST_F(BossHouseTest, TheWayOutOfTheHallJudgesInItsOrder) {
    for (const Judged& j : kJudgements) {
        SCOPED_TRACE(j.what);
        startAgain();
        // Must follow startAgain, since these values belong to the new run.
        g.state().mrtvySef = j.murder;
        g.state().vystrely = j.loudShots;
        g.state().mamPrachy = j.money;
        if (j.gloves) carry({&objRukaviceInv::type});
        if (!j.cameraWorking) disableTheCamera();
        leaveTheHall();
        EXPECT_EQ(scene(), j.to.value);
        EXPECT_EQ(g.state().konec, j.konec);
        // The exit buzzes on its way to the door and to the beach; an
        // arrest buzzes in the arrest scene only.
        EXPECT_EQ(vibrations(), Ints{j.to.value == scene::roomPolicie.value ? 113 : 3});
        // Among the arrests, the row's own achievement must be written and no other. The test of
        // j.key comes first because a std::string must not be built from a null pointer. The check
        // after the loop also covers the beach's key, whether or not it is in this list.
        for (core::AchievementKey key : core::achievement::kArrests)
            EXPECT_EQ(hasAchievement(key.value), j.key && key.value == std::string(j.key)) << key.value;
        if (j.key) {
            EXPECT_TRUE(hasAchievement(j.key));
        }
        if (j.to.value == scene::roomSefuvDumDvere.value) {
            EXPECT_EQ(messages(), Ints{96});  // the door describes itself, the exit says nothing
            EXPECT_EQ(carries(objRukaviceInv::type), j.gloves);  // nothing taken away
        } else {
            expectInventoryCleared();
        }
    }
}

TEST_F(BossHouseTest, AQuietDeedIsJudgedAgainAtEveryExitUntilTheMoneyTakesThePlayerToTheBeach) {
    carry({&objRukaviceInv::type});
    disableTheCamera();
    shoot(objPistoleSTlumicem::type, "objSef");
    closeMessages();
    leaveTheHall();
    EXPECT_EQ(scene(), scene::roomSefuvDumDvere.value);

    // The gain is measured from here, so the test does not depend on how much money a new game
    // starts with.
    const long long before = g.state().penize;
    emptyTheSafe();
    EXPECT_EQ(g.state().penize, before + 5'000'000);
    leaveTheHall();
    EXPECT_EQ(scene(), scene::roomPlaz.value);
    EXPECT_TRUE(hasAchievement("plaz"));
    expectInventoryCleared();
}

// The bedroom

namespace {

// The weapon is held by reference, so its address can tell which kind it is.
struct Kill {
    const char* victim;
    const platform::ObjectType& weapon;
    int frame, message;
    bool loud;
    int vibration;
    Names sounds;  // right after the shot
};

// Both sleepers with all three weapons. The ex's messages lie seven above the boss's: 106, 107 and
// 108 become 113, 114 and 115. The shotgun alone has frame 2 and the long buzz.
const Kill kKills[] = {
    {"objSef", objPistoleSTlumicem::type, 1, 106, false, 3, {"sndTlumic"}},
    {"objSef", objPistoleInv::type, 1, 107, true, 3, {"sndPistole"}},
    {"objSef", objBrokovniceInv::type, 2, 108, true, 89, {"sndNabiti", "sndBrokovnice"}},
    {"objByvalka", objPistoleSTlumicem::type, 1, 113, false, 3, {"sndTlumic"}},
    {"objByvalka", objPistoleInv::type, 1, 114, true, 3, {"sndPistole"}},
    {"objByvalka", objBrokovniceInv::type, 2, 115, true, 89, {"sndNabiti", "sndBrokovnice"}},
};

}  // namespace

TEST_F(BossHouseTest, EachWeaponKillsEachSleeperWithItsOwnLookWordsAndNoise) {
    for (const Kill& k : kKills) {
        SCOPED_TRACE(std::string(k.victim) + " " + k.weapon.name);
        startAgain();
        shoot(k.weapon, k.victim);
        EXPECT_EQ(frameOf(k.victim), k.frame);
        EXPECT_EQ(messages(), Ints{k.message});
        EXPECT_EQ(vibrations(), Ints{k.vibration});
        EXPECT_EQ(g.state().mrtvySef, 1);
        EXPECT_EQ(g.state().vystrely, k.loud ? 1 : 0);
        EXPECT_TRUE(recordedKills(1));
        EXPECT_TRUE(carries(k.weapon));  // weapons are not used up
        EXPECT_EQ(sounds(), k.sounds);
        // Five steps must bring nothing new and the sixth the shells, which pins the delay from
        // both sides.
        step(5);
        EXPECT_EQ(sounds(), k.sounds);
        Names later = k.sounds;
        if (&k.weapon == &objBrokovniceInv::type) later.push_back("sndPatrony");
        step();  // 0.2 s after the shot
        EXPECT_EQ(sounds(), later);
    }
}

TEST_F(BossHouseTest, TheShotgunWithSoundsOffFiresNoShotAndNoShellsButStillShakes) {
    g.state().zvuky = 0;
    shoot(objBrokovniceInv::type, "objSef");
    // Well past the sixth step, when the shells would be heard, so their absence is not just a
    // matter of waiting too briefly.
    step(30);
    EXPECT_EQ(sounds(), Names{"sndNabiti"});  // the reload plays whatever the setting
    EXPECT_EQ(vibrations(), Ints{89});
    EXPECT_EQ(frameOf("objSef"), 2);
}

TEST_F(BossHouseTest, KillingBothRecordsTwoKillsAndALoudSecondShotIsHeard) {
    shoot(objPistoleSTlumicem::type, "objSef");
    closeMessages();
    EXPECT_EQ(g.state().vystrely, 0);
    // The first shot was silenced, so the flag for loud shots must be raised by the second kill as
    // well.
    shoot(objPistoleInv::type, "objByvalka");
    closeMessages();
    EXPECT_EQ(frameOf("objByvalka"), 1);
    EXPECT_EQ(g.state().vystrely, 1);
    EXPECT_TRUE(recordedKills(2));

    clear();  // the dead react to no weapon
    for (const char* victim : {"objSef", "objByvalka"})
        for (const auto* weapon : {&objPistoleSTlumicem::type, &objPistoleInv::type}) drag(*weapon, victim);
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(vibrations().empty());
    EXPECT_TRUE(recordedKills(2));
    g.run("tap objByvalka");
    EXPECT_EQ(messages(), Ints{112});
    EXPECT_EQ(vibrations(), Ints{3});
}

TEST_F(BossHouseTest, KillingOnlyTheExIsTheMurderButTheKeyStaysWithTheLivingBoss) {
    enter(scene::roomSefuvDumLoznice);
    g.run("tap objByvalka");
    EXPECT_EQ(messages(), Ints{111});
    closeMessages();
    shoot(objPistoleSTlumicem::type, "objByvalka");
    closeMessages();
    EXPECT_EQ(frameOf("objSef"), 0);
    clear();
    g.run("tap objSef");
    EXPECT_EQ(messages(), Ints{105});  // still asleep: no key
    EXPECT_EQ(vibrations(), Ints{3});
    EXPECT_FALSE(carries(objKlicek::type));
    closeMessages();
    // No gloves are carried either, yet the camera's ending, 4, comes before the one for prints,
    // 2.
    leaveTheHall();  // the camera saw a murder
    EXPECT_EQ(scene(), scene::roomPolicie.value);
    EXPECT_EQ(g.state().konec, 4);
}

TEST_F(BossHouseTest, AnItemTouchingBothSleepersReachesTheBossAlone) {
    carry({&objFlaskaInv::type, &objPistoleSTlumicem::type});
    enter(scene::roomSefuvDumLoznice);
    platform::Object& boss = object("objSef");
    platform::Object& ex = object("objByvalka");
    // Halfway between the boss's right edge and the ex's left one: with edges at 300 and 320 the
    // item goes to 310.
    const double between = (boss.bbox().right + ex.bbox().left) / 2;
    const std::string there = std::to_string(between) + " " + std::to_string(boss.y);
    for (const auto* kind : {&objFlaskaInv::type, &objPistoleSTlumicem::type}) {
        SCOPED_TRACE(kind->name);
        // The item stays held here, so its overlap can be examined before the release below uses
        // it.
        g.run(std::string("press ") + kind->name + "\nstep\nmove " + there + "\nstep");
        auto& item = static_cast<objInvParent&>(*g.runtime().find(*kind));
        // Without contact with both, the choice between them would prove nothing, so the test
        // stops here if the item misses either.
        ASSERT_EQ(item.distanceTo(boss), 0);
        ASSERT_EQ(item.distanceTo(ex), 0);
        EXPECT_EQ(firstTouchedTarget(g.runtime(), item), &boss);
        g.run("release\nstep");
    }
    // The bottle did nothing to the boss, and the ex was not tried; the
    // pistol then killed the boss alone.
    EXPECT_EQ(messages(), Ints{106});
    EXPECT_EQ(vibrations(), Ints{3});
    EXPECT_EQ(boss.frame, 1);
    EXPECT_EQ(ex.frame, 0);
    EXPECT_TRUE(recordedKills(1));
    EXPECT_EQ(slots(), "objFlaskaInv,objPistoleSTlumicem,-,-,-,-,-,-,-,-,-,-");
}

TEST_F(BossHouseTest, TheBottleDrawsNothingFromEitherSleeper) {
    carry({&objFlaskaInv::type});
    enter(scene::roomSefuvDumLoznice);
    drag(objFlaskaInv::type, "objSef");
    drag(objFlaskaInv::type, "objByvalka");
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(vibrations().empty());
    EXPECT_TRUE(sounds().empty());
    EXPECT_EQ(frameOf("objSef"), 0);
    EXPECT_EQ(frameOf("objByvalka"), 0);
    EXPECT_EQ(g.state().mrtvySef, 0);
}

TEST_F(BossHouseTest, TheKeyRefusedOnAFullInventoryStaysOnTheBossForALaterPress) {
    carry({&objPistoleSTlumicem::type});
    // Adds other kinds until the last of the twelve slots, index 11, is taken. The key is left out
    // because the test needs to see it refused, and the pistol went in first so that shoot need
    // not add it later.
    for (const platform::ObjectType* kind : allKinds())
        if (kind != &objKlicek::type && !carries(*kind) && g.runtime().find<objInventar>()->vec[11] == nullptr)
            carry({kind});
    ASSERT_EQ(slots().find('-'), std::string::npos);
    shoot(objPistoleSTlumicem::type, "objSef");
    closeMessages();
    clear();
    g.run("tap objSef");
    EXPECT_EQ(messages(), Ints{32});
    EXPECT_EQ(vibrations(), Ints{21});
    EXPECT_FALSE(carries(objKlicek::type));
    closeMessages();

    // Frees one slot, so the same press now succeeds.
    useUp(g.runtime(), objPivoInv::type);
    clear();
    g.run("tap objSef");
    EXPECT_EQ(messages(), Ints{109});
    EXPECT_EQ(vibrations(), Ints{3});
    EXPECT_TRUE(carries(objKlicek::type));
    closeMessages();
    clear();
    g.run("tap objSef");
    EXPECT_EQ(messages(), Ints{110});
    EXPECT_EQ(vibrations(), Ints{21});
}

// The safe room

TEST_F(BossHouseTest, TheCarpetHidesATrapdoorThatTheKeyOpensAndTheBriefcaseEmpties) {
    carry({&objKlicek::type, &objKufrikInv::type});
    enter(scene::roomSejf);
    // Too early for the key and the briefcase: both go back to their slots.
    drag(objKlicek::type, "objSejf");
    drag(objKufrikInv::type, "objSejf");
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(vibrations().empty());
    EXPECT_EQ(frameOf("objSejf"), 0);

    g.run("tap objSejf");
    EXPECT_EQ(messages(), Ints{102});
    EXPECT_EQ(vibrations(), Ints{3});
    EXPECT_EQ(frameOf("objSejf"), 1);
    closeMessages();
    clear();
    g.run("tap objSejf");  // a bare trapdoor: nothing at all
    drag(objKufrikInv::type, "objSejf");
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(vibrations().empty());
    EXPECT_EQ(slots(), "objKlicek,objKufrikInv,-,-,-,-,-,-,-,-,-,-");

    drag(objKlicek::type, "objSejf");
    EXPECT_EQ(messages(), Ints{116});
    EXPECT_EQ(vibrations(), Ints{3});
    EXPECT_EQ(frameOf("objSejf"), 2);
    EXPECT_FALSE(carries(objKlicek::type));
    closeMessages();
    clear();
    // The answer closes the first message so that the second press reaches the trapdoor.
    g.run("tap objSejf\nanswer ok\ntap objSejf");
    // The outer parentheses are needed: the macro would otherwise split its arguments at the comma
    // inside the braces.
    EXPECT_EQ(messages(), (Ints{117, 117}));
    EXPECT_EQ(vibrations(), (Ints{3, 3}));
    closeMessages();

    clear();
    const long long before = g.state().penize;
    drag(objKufrikInv::type, "objSejf");
    EXPECT_EQ(messages(), Ints{118});
    EXPECT_EQ(vibrations(), Ints{3});
    EXPECT_EQ(frameOf("objSejf"), 3);
    EXPECT_EQ(g.state().penize, before + 5'000'000);
    EXPECT_EQ(g.state().mamPrachy, 1);
    EXPECT_EQ(slots(), "-,-,-,-,-,-,-,-,-,-,-,-");
    closeMessages();
    clear();
    g.run("tap objSejf");  // emptied: nothing at all
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(vibrations().empty());
}
