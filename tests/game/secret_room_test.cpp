// The pub's secret back room: the three villains made content, the cigar's
// smoke, the shotgun hits and their shells, the launch button arming itself
// and the launch, played through the headless runtime.

#include <algorithm>

#include "inventory/inventory_panel.h"
#include "recording_canvas.h"
#include "story_fixture.h"

using testing_support::StoryTest;
namespace scene = core::scene;
namespace sound = core::sound;
using namespace inventory;

namespace {

// Notes the order in which sprites and circles are drawn.
class OrderCanvas : public testing_support::RecordingCanvas {
public:
    void drawSprite(const platform::Sprite&, int, double, double, double, double) override { order.push_back('s'); }
    // The base class must still be called: it fills circles, which the smoke test reads for the
    // puffs' positions.
    void drawCircle(double x, double y, double radius) override {
        order.push_back('c');
        RecordingCanvas::drawCircle(x, y, radius);
    }
    // One letter a draw, in call order. Three sprites followed by two puffs give "ssscc": the
    // first c sits at 3, one past the last s at 2, which is how the smoke test proves that no
    // sprite covers the smoke.
    std::string order;
};

struct SecretRoomTest : StoryTest {
    void SetUp() override {
        StoryTest::SetUp();
        enter(scene::roomHospodaTajnaMistnost);
    }
    bool exitThere() { return shows("objVyjdizTajneMistnosti"); }
    bool alarmPlays() { return g.game().feedback.isPlaying(sound::sndAlarm); }
    // The sounds but the shotgun's reload, which it plays itself when picked up.
    std::vector<std::string> roomSounds() {
        auto out = sounds();
        std::erase(out, "sndNabiti");
        return out;
    }
    // Needs the shotgun in the inventory already. One carry serves for many shots, since the gun
    // is not used up, and a message the hit brings up is left open for the caller to close.
    void shoot() { g.run("drag objBrokovniceInv objZandor"); }
    // The matches and the whiskey each bring up a message, which is answered before the next item
    // is dragged. The shot comes last and makes the third content villain, so on return the button
    // is armed, the exit gone and the alarm sounding.
    void makeAllContent() {
        carry({&objSirkyInv::type, &objWhiskeyInv::type, &objBrokovniceInv::type});
        g.run("drag objSirkyInv objKorvas\nanswer ok\ndrag objWhiskeyInv objBremov\nanswer ok");
        shoot();
        closeMessages();
    }
};

}  // namespace

TEST_F(SecretRoomTest, EachVillainSpeaksWhileDiscontentAndIsSilentOnceContent) {
    const std::pair<const char*, int> villains[] = {{"objKorvas", 39}, {"objBremov", 42}, {"objZandor", 44}};
    for (auto [villain, message] : villains) {
        g.run(std::string("tap ") + villain);
        EXPECT_EQ(messages(), std::vector<int>{message}) << villain;
        EXPECT_EQ(vibrations(), std::vector<int>{3}) << villain;
        closeMessages();
        clear();
    }
    makeAllContent();
    clear();
    for (auto [villain, message] : villains) g.run(std::string("tap ") + villain);
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(vibrations().empty());
}

TEST_F(SecretRoomTest, TheMatchesLightTheCigarOnceAndStay) {
    carry({&objSirkyInv::type});
    g.run("drag objSirkyInv objKorvas");
    EXPECT_EQ(frameOf("objKorvas"), 1);
    EXPECT_EQ(messages(), std::vector<int>{41});
    EXPECT_EQ(vibrations(), std::vector<int>{3});
    EXPECT_EQ(sounds(), std::vector<std::string>{"sndSirky"});
    closeMessages();
    clear();
    g.run("drag objSirkyInv objKorvas");
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(vibrations().empty());
    EXPECT_TRUE(sounds().empty());
    // "objSirkyInv," is 12 characters with its comma, so this compares the first slot and leaves
    // the other slots out of it.
    EXPECT_EQ(slots().substr(0, 12), "objSirkyInv,");
}

TEST_F(SecretRoomTest, TheLitCigarSmokesFromItsTipInFrontOfEveryone) {
    auto drawn = [this] {
        OrderCanvas canvas;
        g.runtime().draw(canvas);
        return canvas;
    };
    step(5);
    EXPECT_TRUE(drawn().circles.empty());
    carry({&objSirkyInv::type});
    g.run("drag objSirkyInv objKorvas\nanswer ok\nstep 10");
    OrderCanvas canvas = drawn();
    // An empty list would let the loop below pass without checking a single puff, so the test
    // stops here instead.
    ASSERT_FALSE(canvas.circles.empty());
    for (const auto& puff : canvas.circles) {
        // Y grows downwards on the screen, so smoke that rises has a y of at most the tip's 179.
        // Sideways it may drift between 70 and 120.
        EXPECT_LE(puff.y, 179);
        EXPECT_NEAR(puff.x, 95, 25);
    }
    // Every puff is drawn after the last sprite.
    EXPECT_EQ(canvas.order.find('c'), canvas.order.find_last_of('s') + 1);
    // A puff a step: the newest rises from the tip itself.
    EXPECT_TRUE(std::any_of(canvas.circles.begin(), canvas.circles.end(),
                            [](const auto& p) { return p.y > 170; }));
}

TEST_F(SecretRoomTest, TheWhiskeyIsDrunkOnceAndASecondBottleStays) {
    carry({&objWhiskeyInv::type});
    g.run("drag objWhiskeyInv objBremov");
    EXPECT_EQ(frameOf("objBremov"), 1);
    EXPECT_EQ(messages(), std::vector<int>{43});
    EXPECT_EQ(vibrations(), std::vector<int>{3});
    EXPECT_EQ(sounds(), std::vector<std::string>{"sndPiti"});
    // The bottle is gone once drunk, unlike the matches and the shotgun, so the second try below
    // has to be given a new one.
    EXPECT_EQ(g.runtime().find<objWhiskeyInv>(), nullptr);
    closeMessages();
    clear();
    carry({&objWhiskeyInv::type});
    g.run("drag objWhiskeyInv objBremov");
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(vibrations().empty());
    EXPECT_EQ(slots().substr(0, 14), "objWhiskeyInv,");
}

TEST_F(SecretRoomTest, FiveShotgunHitsEachWorseTheSixthNothingAndOneKill) {
    carry({&objBrokovniceInv::type});
    // Indexed by hit - 1. The third entry is empty: that hit changes his frame and vibrates but
    // brings no message.
    const std::vector<int> said[] = {{156}, {157}, {}, {158}, {159}};
    for (int hit = 1; hit <= 5; ++hit) {
        SCOPED_TRACE(hit);
        shoot();
        EXPECT_EQ(frameOf("objZandor"), hit);
        EXPECT_EQ(messages(), said[hit - 1]);
        EXPECT_EQ(vibrations(), std::vector<int>{89});
        closeMessages();
        // The shells fall 15 steps after the shot, so 20 steps let them be heard before the sounds
        // are compared and cleared for the next hit.
        step(20);
        EXPECT_EQ(roomSounds(), (std::vector<std::string>{"sndBrokovnice", "sndPatrony"}));
        clear();
    }
    shoot();
    step(20);
    EXPECT_EQ(frameOf("objZandor"), 5);
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(vibrations().empty());
    EXPECT_TRUE(roomSounds().empty());
    // The line end in the search keeps 10 or 15 from passing for 1: five hits on one man count as
    // one kill.
    EXPECT_NE(g.dataFile().find("tvojeVrazdy=1\n"), std::string::npos);
    EXPECT_EQ(frameOf("objTlacitko"), 0);  // five hits, one content villain
}

TEST_F(SecretRoomTest, ThePistolsOnlyAmuseTheUntouchedThirdVillain) {
    carry({&objPistoleInv::type, &objPistoleSTlumicem::type, &objBrokovniceInv::type});
    g.run("drag objPistoleInv objZandor\nanswer ok\ndrag objPistoleSTlumicem objZandor");
    // Both messages are listed though the first was closed before the second drag, since closing a
    // message does not take it off the record.
    EXPECT_EQ(messages(), (std::vector<int>{45, 45}));
    EXPECT_TRUE(vibrations().empty());
    EXPECT_TRUE(sounds().empty());
    EXPECT_EQ(frameOf("objZandor"), 0);
    closeMessages();
    shoot();
    closeMessages();
    clear();
    g.run("drag objPistoleInv objZandor\ndrag objPistoleSTlumicem objZandor");
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(vibrations().empty());
    EXPECT_EQ(frameOf("objZandor"), 1);
}

// The second shot starts the wait for the shells over. Counted in steps from the first shot, the
// second falls at 8, so the shells come at 8 + 15 = 23 and not at 15. The test listens at 22, when
// there must still be silence, and again at 23.
TEST_F(SecretRoomTest, TwoQuickHitsGiveOneShellsSoundHalfASecondAfterTheSecond) {
    carry({&objBrokovniceInv::type});
    shoot();
    closeMessages();  // the answer takes a step
    step(4);
    shoot();  // 8 steps after the first
    closeMessages();
    clear();
    step(13);  // 14 steps after the second: the first one's shells would have fallen by now
    EXPECT_TRUE(roomSounds().empty());
    step(1);
    EXPECT_EQ(roomSounds(), std::vector<std::string>{"sndPatrony"});
    step(30);
    EXPECT_EQ(roomSounds(), std::vector<std::string>{"sndPatrony"});
}

TEST_F(SecretRoomTest, TheCoveredButtonTellsOfItsCoverEveryTimeWithoutVibrating) {
    g.run("tap objTlacitko\nanswer ok\ntap objTlacitko");
    EXPECT_EQ(messages(), (std::vector<int>{47, 47}));
    EXPECT_TRUE(vibrations().empty());
    EXPECT_EQ(scene(), scene::roomHospodaTajnaMistnost.value);
}

TEST_F(SecretRoomTest, TwoContentVillainsStayContentAfterLeavingAndComingBack) {
    carry({&objSirkyInv::type, &objWhiskeyInv::type, &objBrokovniceInv::type});
    g.run("drag objSirkyInv objKorvas\nanswer ok\ndrag objWhiskeyInv objBremov\nanswer ok");
    g.run("tap objVyjdizTajneMistnosti");
    EXPECT_EQ(scene(), scene::roomHospodaUvnitr.value);
    closeMessages();
    enter(scene::roomHospodaTajnaMistnost);
    EXPECT_EQ(frameOf("objKorvas"), 1);
    EXPECT_EQ(frameOf("objBremov"), 1);
    EXPECT_EQ(frameOf("objZandor"), 0);
    EXPECT_EQ(frameOf("objTlacitko"), 0);
    EXPECT_TRUE(exitThere());
    shoot();  // the count stood at two: the third makes it
    EXPECT_EQ(frameOf("objTlacitko"), 1);
}

TEST_F(SecretRoomTest, AllThreeContentArmTheButtonLoopTheAlarmAndTakeTheWayOut) {
    carry({&objSirkyInv::type, &objWhiskeyInv::type, &objBrokovniceInv::type});
    g.run("drag objSirkyInv objKorvas\nanswer ok\ndrag objWhiskeyInv objBremov\nanswer ok");
    EXPECT_EQ(frameOf("objTlacitko"), 0);
    EXPECT_TRUE(exitThere());
    clear();
    shoot();
    EXPECT_EQ(frameOf("objTlacitko"), 1);
    EXPECT_FALSE(exitThere());
    // exitThere() tells merely that the exit is not shown; this makes sure that no instance of it
    // is left in the room.
    EXPECT_TRUE(g.runtime().instances(*platform::ObjectType::byName("objVyjdizTajneMistnosti")).empty());
    auto alarms = [this] {
        // Takes the whole event text rather than the bare name, so that the looping and the
        // priority are checked along with the count.
        auto all = g.events("sound");
        return std::count(all.begin(), all.end(), "sndAlarm loop priority=0");
    };
    EXPECT_EQ(alarms(), 1);
    closeMessages();
    step(90);
    EXPECT_TRUE(alarmPlays());
    EXPECT_EQ(alarms(), 1);  // looping, not started over
    // Back to the menu and on again: still armed and shut.
    g.run("back");
    EXPECT_EQ(scene(), scene::roomMenu.value);
    g.run("tap objBtnPlay");
    EXPECT_EQ(scene(), scene::roomHospodaTajnaMistnost.value);
    EXPECT_EQ(frameOf("objTlacitko"), 1);
    EXPECT_FALSE(exitThere());
    EXPECT_TRUE(alarmPlays());
}

TEST_F(SecretRoomTest, WithSoundsOffTheAlarmStillSoundsAndTheShotsDoNot) {
    g.state().zvuky = 0;
    makeAllContent();
    shoot();
    closeMessages();
    step(30);
    auto heard = roomSounds();
    EXPECT_EQ(heard, std::vector<std::string>{"sndAlarm"});
    EXPECT_TRUE(alarmPlays());
}

TEST_F(SecretRoomTest, TheArmedButtonLaunchesAndTheAlarmStaysStoppedOverTheBlast) {
    makeAllContent();
    step(5);
    // Drops the third shot's vibration and the alarm's start, so the exact lists below hold just
    // what the launch itself brings.
    clear();
    g.run("tap objTlacitko");
    EXPECT_EQ(scene(), scene::roomAtomovka.value);
    EXPECT_EQ(g.state().konec, 2);
    EXPECT_EQ(messages(), std::vector<int>{121});
    EXPECT_EQ(vibrations(), std::vector<int>{79});  // the blast's own
    EXPECT_TRUE(dataHas("odpaleniAtomovky=1"));
    EXPECT_EQ(g.runtime().find<objInventar>(), nullptr);
    EXPECT_TRUE(g.runtime().instances(objInvParent::type).empty());
    EXPECT_EQ(g.events("sound-stop"), std::vector<std::string>{"sndAlarm"});
    // Leaves 60 steps in which a restarted alarm would show, both in its state and as a second
    // name beside the blast.
    step(60);
    EXPECT_FALSE(alarmPlays());
    EXPECT_EQ(sounds(), std::vector<std::string>{"sndVyvuch"});
}

TEST_F(SecretRoomTest, ARestartFromTheMenuSilencesTheArmedAlarm) {
    makeAllContent();
    step(5);
    // Without an alarm sounding here, the silence after the restart would prove nothing.
    ASSERT_TRUE(alarmPlays());
    g.run("back\ntap objBtnRestart\nstep");
    EXPECT_EQ(scene(), scene::roomStart.value);
    EXPECT_FALSE(alarmPlays());
    auto stopped = g.events("sound-stop");
    // Searches the list instead of comparing it whole, so other sounds that stop with the restart
    // do not matter.
    EXPECT_NE(std::find(stopped.begin(), stopped.end(), "sndAlarm"), stopped.end());
}
