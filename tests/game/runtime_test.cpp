// The runtime's semantics, with small test scenes on the real headless
// platform: scenes and their state, events, pointer, timers, speed.

#include "headless_game.h"
#include "platform/phone_language.h"
#include "recording_canvas.h"

using testing_support::GameOptions;
using testing_support::HeadlessGame;

namespace {

// Shared by the probes of every test and outliving each fixture, so SetUp has to clear it. Entries
// read "name:event" in the order the events arrived, which lets a test compare order as well as
// presence.
std::vector<std::string> gLog;

// Logs every event it gets; its box is the 98 x 82 slot picture.
class Probe : public core::GameObject {
    DRV_OBJECT(Probe, core::GameObject)
public:
    explicit Probe(std::string name) : name_(std::move(name)) {}
    void onCreate() override {
        setSprite("sprSlot");
        log("create");
    }
    void onPress() override { log("press"); }
    void onRelease() override { log("release"); }
    void onLeave() override { log("leave"); }
    void onPressAnywhere() override { log("anywhere"); }
    void onBackPress() override { log("back"); }
    // The step number goes into the entry, as in "a:timer1@30", so a test can check when a timer
    // fired and not just that it did.
    void onTimer(int i) override { log("timer" + std::to_string(i) + "@" + std::to_string(runtime().stepCount())); }
    void onStep() override { ++steps; }
    void onDialogAnswer(core::Id id, platform::DialogStatus s) override {
        if (id == asked) log(std::string("answer ") + platform::toString(s));
    }
    void log(const std::string& what) { gLog.push_back(name_ + ":" + what); }
    const std::string& name() const { return name_; }
    int steps = 0;
    core::Id asked;

private:
    std::string name_;
};

class Goer : public Probe {
    DRV_OBJECT(Goer, Probe)
public:
    Goer(std::string name, std::string to) : Probe(std::move(name)), to_(std::move(to)) {}
    // Replaces Probe's handler, so a Goer logs no "press" entry. The log call comes after goTo on
    // purpose: it records which scene is current while the handler is still running.
    void onPress() override {
        runtime().goTo(to_);
        log("press-after-goto in " + runtime().currentScene());
    }

private:
    std::string to_;
};

class Carried : public Probe {
    DRV_OBJECT(Carried, Probe)
public:
    // Marked persistent in the constructor, so the object already has that property whichever
    // scene creates it.
    Carried() : Probe("carried") { makePersistent(); }
};

// Three scenes that lead to each other: tA to tB, tB to tA or tC, tC to tA. The flag after the
// name tells whether a scene is kept when left, which is true for tA and tB and false for tC. Each
// has an exit at 100,100, so the same tap always leaves the current scene; the other objects stand
// well away from it.
GameOptions withTestScenes() {
    GameOptions o;
    o.extraScenes.push_back({"tA", true, "", [](platform::Runtime& rt) {
                                 rt.create<Goer>(100, 100, "a-exit", "tB");
                                 rt.create<Probe>(400, 100, "a");
                             }});
    o.extraScenes.push_back({"tB", true, "", [](platform::Runtime& rt) {
                                 rt.create<Goer>(100, 100, "b-exit", "tA");
                                 rt.create<Goer>(400, 300, "b-transient", "tC");
                             }});
    o.extraScenes.push_back({"tC", false, "", [](platform::Runtime& rt) {
                                 rt.create<Goer>(100, 100, "c-exit", "tA");
                             }});
    return o;
}

struct RuntimeTest : ::testing::Test {
    void SetUp() override {
        gLog.clear();
        g.run("step 3");
        g.runtime().goTo("tA");
        // goTo takes effect at the end of a step, so tA's probes do not exist before this one has
        // run. The log is cleared after it, and the tests therefore start without the "create"
        // entries of tA.
        g.run("step");
        gLog.clear();
    }
    // Finds Goers and Carried objects too, as they derive from Probe. Objects of a scene that was
    // left are not among the instances, so look a probe up again after a change of scene; the
    // result is null when no name matches.
    Probe* probe(const std::string& name) {
        for (auto* o : g.runtime().instances(Probe::type))
            if (static_cast<Probe*>(o)->name() == name) return static_cast<Probe*>(o);
        return nullptr;
    }
    // Takes the size the log had earlier and returns what was added since, so a test can ignore
    // the entries before its mark.
    std::vector<std::string> logSince(size_t from) { return {gLog.begin() + static_cast<long>(from), gLog.end()}; }
    HeadlessGame g{withTestScenes()};
};

}  // namespace

TEST_F(RuntimeTest, ScenesAreSetUpOnceAndFoundAsLeftButTransientOnesAfresh) {
    auto* a = probe("a");
    ASSERT_NE(a, nullptr);
    a->x = 555;  // a change the scene must keep
    g.run("tap 100 100");  // to tB
    g.run("tap 100 100");  // back to tA
    EXPECT_EQ(g.runtime().currentScene(), "tA");
    EXPECT_EQ(probe("a")->x, 555);
    EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "b-exit:create"), 1);
    // Zero, not one: tA was set up before SetUp cleared the log, and coming back must not set it
    // up again.
    EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "a:create"), 0);
    g.run("tap 100 100\ntap 400 300\ntap 100 100\ntap 100 100\ntap 400 300");  // tB, tC, tA, tB, tC
    EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "c-exit:create"), 2);
}

TEST_F(RuntimeTest, AGoToLetsTheEventFinishAndTakesEffectAtTheEndOfTheStep) {
    g.run("press 100 100\nstep");
    EXPECT_EQ(g.runtime().currentScene(), "tB");
    EXPECT_NE(std::find(gLog.begin(), gLog.end(), "a-exit:press-after-goto in tA"), gLog.end());
}

TEST_F(RuntimeTest, PointerEventsGoToVisibleObjectsUnderThePointer) {
    auto* a = probe("a");
    size_t mark = gLog.size();
    // Both objects hear of the press anywhere before the one under the pointer gets its own press.
    // The pointer has left that object when it is lifted, so no release follows.
    g.run("press 400 100\nstep\nmove 400 300\nstep\nrelease\nstep");
    EXPECT_EQ(logSince(mark),
              (std::vector<std::string>{"a-exit:anywhere", "a:anywhere", "a:press", "a:leave"}));
    mark = gLog.size();
    a->visible = false;
    g.run("tap 400 100");
    // A hidden object gets no press and is also left out of the press anywhere.
    EXPECT_EQ(logSince(mark), std::vector<std::string>{"a-exit:anywhere"});
}

TEST_F(RuntimeTest, ACapturedPointerReleasesOnlyOnItsObject) {
    auto* a = probe("a");
    g.run("press 400 100\nstep");
    g.runtime().capturePointer(*a);
    size_t mark = gLog.size();
    // The pointer is lifted over a-exit, yet the release goes to the object that captured it, and
    // a-exit logs nothing.
    g.run("move 100 100\nrelease\nstep");
    EXPECT_EQ(logSince(mark), (std::vector<std::string>{"a:leave", "a:release"}));
}

TEST_F(RuntimeTest, TimersCountStepsAndFreezeWithTheirScene) {
    auto* a = probe("a");
    long start = g.runtime().stepCount();
    a->setTimer(1, 5);
    g.run("step 2\ntap 100 100\nstep 20\ntap 100 100\nstep 3");  // 2 + 2 steps in tA, 22 frozen in tB
    // Of the timer's five steps four pass before tA is left and the fifth comes on return. With
    // the 22 steps in tB it fires at start + 27.
    std::string fired = "a:timer1@" + std::to_string(start + 2 + 2 + 22 + 1);
    EXPECT_NE(std::find(gLog.begin(), gLog.end(), fired), gLog.end()) << testing::PrintToString(gLog);
    // Fits 30 steps a second, where 0.75 seconds are 22.5 steps and the half is rounded up. At 60
    // the result is exactly 45.
    EXPECT_EQ(g.runtime().secondsToSteps(0.75), 23);
    g.runtime().setSpeed(60);
    EXPECT_EQ(g.runtime().secondsToSteps(0.75), 45);
    EXPECT_EQ(g.events("speed"), std::vector<std::string>{"60"});
}

TEST_F(RuntimeTest, PersistentObjectsLiveAcrossScenesUntilRestart) {
    g.runtime().create<Carried>(700, 400);
    g.run("tap 100 100");
    EXPECT_EQ(g.runtime().currentScene(), "tB");
    ASSERT_NE(g.runtime().find<Carried>(), nullptr);
    EXPECT_EQ(g.runtime().instances(Probe::type).size(), 3u);  // b-exit, b-transient, carried
    g.runtime().restart();
    g.run("step");
    EXPECT_EQ(g.runtime().find<Carried>(), nullptr);
    EXPECT_EQ(g.runtime().currentScene(), "roomStart");
}

TEST_F(RuntimeTest, TheBackKeyReachesHandlersEvenUnderADialog) {
    g.game().feedback.message(8);
    size_t mark = gLog.size();
    g.run("back\npress 400 100\nstep\nrelease\nstep");
    // Compares everything logged since the mark, so it also shows that the press under the dialog
    // reached nobody, not even as a press anywhere.
    EXPECT_EQ(logSince(mark), (std::vector<std::string>{"a-exit:back", "a:back"}));
    EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "a:press"), 0);
}

TEST(RuntimeGeometry, OutlineDistanceIsZeroWhenBoxesTouchOrOverlap) {
    using platform::Box;
    struct Case {
        Box a, b;
        double distance;
    };
    // In the last case the gaps are 3 across and 4 down, so the distance is the diagonal 5 and not
    // the larger gap or the sum.
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, 0},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, 0},
        {{0, 0, 10, 10}, {10.5, 0, 20, 10}, 0.5},
        {{0, 0, 10, 10}, {13, 14, 20, 20}, 5},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(platform::boxDistance(c.a, c.b), c.distance);
        // The same pair swapped: the distance must not depend on which box comes first.
        EXPECT_DOUBLE_EQ(platform::boxDistance(c.b, c.a), c.distance);
    }
}

TEST(RuntimeIds, IdsArePositiveUniqueAndNeverNone) {
    core::Id none;
    EXPECT_TRUE(none.isNone());
    EXPECT_EQ(none.str(), "none");
    // The two are initialised from left to right, so b is the later id and must have the larger
    // value.
    core::Id a = core::Id::next(), b = core::Id::next();
    EXPECT_NE(a, b);
    EXPECT_NE(a, none);
    EXPECT_GT(b.value(), a.value());
}

TEST(PhoneServices, Sha1IsFortyLowercaseHexDigitsOfTheUtf8Text) {
    EXPECT_EQ(platform::sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(platform::sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // Nine bytes of UTF-8 for seven letters, but the digest stays 20 bytes, written as two digits
    // each.
    EXPECT_EQ(platform::sha1Hex("Čeština").size(), 40u);
}

TEST(PhoneServices, LanguageCodesComeFromTheStartOfALocaleName) {
    EXPECT_EQ(platform::languageFromLocale("cs_CZ.UTF-8"), "cs");
    EXPECT_EQ(platform::languageFromLocale("SK"), "sk");
    EXPECT_EQ(platform::languageFromLocale("de-AT"), "de");
    EXPECT_EQ(platform::languageFromLocale(""), "en");
    // One letter is too short for a language code, so the result is the fallback and not "c".
    EXPECT_EQ(platform::languageFromLocale("C"), "en");
}

TEST_F(RuntimeTest, SmokeRisesFadesAndStaysWithItsScene) {
    g.runtime().smoke(300, 400);
    g.run("step 5");
    testing_support::RecordingCanvas canvas;
    g.runtime().draw(canvas);
    ASSERT_FALSE(canvas.circles.empty());
    for (const auto& puff : canvas.circles) EXPECT_LT(puff.y, 400);
    g.run("tap 100 100\nstep 120\ntap 100 100");  // two seconds away: frozen meanwhile
    // The canvas keeps adding to its list. Without this the circles of the first drawing would
    // satisfy the next check by themselves.
    canvas.circles.clear();
    g.runtime().draw(canvas);
    EXPECT_FALSE(canvas.circles.empty());
    g.run("step 60");
    canvas.circles.clear();
    g.runtime().draw(canvas);
    EXPECT_TRUE(canvas.circles.empty());
}

TEST_F(RuntimeTest, ARestartDiscardsEveryKeptSceneSoTheNextRunSetsThemUpAfresh) {
    probe("a")->x = 555;
    g.run("tap 100 100");  // tB is kept now too
    g.runtime().restart();
    g.run("step");
    gLog.clear();
    g.runtime().goTo("tA");
    g.run("step");
    EXPECT_EQ(probe("a")->x, 400);
    // The log was cleared after the restart, so both entries come from a new setup, in the order
    // in which the scene creates its objects.
    EXPECT_EQ(gLog, (std::vector<std::string>{"a-exit:create", "a:create"}));
    g.run("tap 100 100");
    EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "b-exit:create"), 1);
}

TEST_F(RuntimeTest, ARestartClosesTheOldRunsDialogsUnanswered) {
    g.game().feedback.question(179);
    g.game().feedback.message(73);
    g.run("step");
    // Makes sure that there are dialogs to close; otherwise the checks after the restart would
    // prove nothing.
    ASSERT_FALSE(g.runtime().dialogs().empty());
    g.runtime().restart();
    g.run("step 2");
    EXPECT_TRUE(g.runtime().dialogs().empty());
    EXPECT_TRUE(g.events("answer").empty());
}

TEST_F(RuntimeTest, ATouchThatChangedTheSceneIsNotLiftedInTheNewOne) {
    g.run("press 100 100\nstep");  // a-exit goes to tB, whose b-exit lies under the finger
    ASSERT_EQ(g.runtime().currentScene(), "tB");
    g.run("release\nstep");
    // b-exit lies at the same place as a-exit, so it would get this release if the touch were
    // carried over.
    EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "b-exit:release"), 0);
    g.run("tap 100 100\ntap 400 100");  // back in tA, a touch that starts here is lifted here
    EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "a:release"), 1);
}

using RuntimeDeathTest = RuntimeTest;

TEST_F(RuntimeDeathTest, AnUnknownSceneOrSoundEndsTheProgramLoudly) {
    // In this style the child process starts the test program anew and runs just this test up to
    // the death check, instead of going on from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each check runs its statement in a child process, so the program under test may end there
    // while g stays usable for the next check. The text is matched against what the child wrote to
    // stderr.
    EXPECT_DEATH(g.runtime().goTo("roomNowhere"), "fatal: no scene named roomNowhere");
    EXPECT_DEATH(g.game().feedback.play(core::SoundName{"sndNothing"}), "fatal: no sound named sndNothing");
    EXPECT_DEATH(g.runtime().addScene({"tA", true, "", nullptr}), "fatal: scene tA is registered twice");
}
