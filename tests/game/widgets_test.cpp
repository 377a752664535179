// The screens' widgets: plain and three-state buttons, checkboxes, the back
// arrow and the outlined text.

#include "core/buttons.h"
#include "headless_game.h"
#include "recording_canvas.h"

using testing_support::GameOptions;
using testing_support::HeadlessGame;

namespace {

// Both test buttons count here, so a test can see that act() ran without holding the button. It
// outlives the fixture, which is why SetUp sets it back to zero.
int gActed = 0;

class TestPlain : public core::PlainButton {
    DRV_OBJECT(TestPlain, core::PlainButton)
public:
    TestPlain() : PlainButton({"sprBtnSirokej", 136}) {}

protected:
    void act() override { ++gActed; }
};

// It starts in frame 2, the disabled state that the touch test relies on.
class TestThreeState : public core::ThreeStateButton {
    DRV_OBJECT(TestThreeState, core::ThreeStateButton)
public:
    TestThreeState() : ThreeStateButton("sprBtnRestart", 2) {}

protected:
    void act() override { ++gActed; }
};

class TestCheckbox : public core::Checkbox {
    // The checkbox gets a pointer to the GameState field it flips, and the key "zvuky" under which
    // the data file must show the new value.
    DRV_OBJECT(TestCheckbox, core::Checkbox)
public:
    TestCheckbox() : Checkbox(&core::GameState::zvuky, "zvuky", 138) {}
};

GameOptions withWidgets() {
    GameOptions o;
    // The tests touch these widgets by coordinates, so moving one here means changing the script
    // lines that press it. The gaps leave room to slide a touch off a widget.
    o.extraScenes.push_back({"tWidgets", false, "", [](platform::Runtime& rt) {
                                 rt.create<TestPlain>(480, 100);
                                 rt.create<TestThreeState>(480, 250);
                                 rt.create<TestCheckbox>(820, 400);
                                 rt.create<core::objSipkaZpet>(80, 80);
                             }});
    return o;
}

struct WidgetTest : ::testing::Test {
    void SetUp() override {
        gActed = 0;
        // The game runs a few steps before the jump, and one more step follows it, so each test
        // begins with the widget scene already running.
        g.run("step 3");
        g.runtime().goTo("tWidgets");
        g.run("step");
    }
    template <class T>
    T& widget() {
        // The pointer is not checked, so ask only for types that the tWidgets scene creates.
        return *g.runtime().find<T>();
    }
    HeadlessGame g{withWidgets()};
};

using RecordingCanvas = testing_support::RecordingCanvas;

}  // namespace

TEST_F(WidgetTest, APlainButtonActsOnlyWhenLiftedWhileHeld) {
    auto& b = widget<TestPlain>();
    // The press alone changes the look, to frame 1 with a black label. The action waits for the
    // lift.
    g.run("press 480 100\nstep");
    EXPECT_EQ(b.frame, 1);
    EXPECT_EQ(b.labelColor(), platform::kBlack);
    g.run("move 480 400\nstep\nmove 480 100\nrelease\nstep");  // slid off and back: the leave put it up
    EXPECT_EQ(gActed, 0);
    EXPECT_EQ(b.frame, 0);
    EXPECT_EQ(b.labelColor(), platform::kWhite);
    g.run("tap 480 100");
    EXPECT_EQ(gActed, 1);
}

TEST_F(WidgetTest, ADisabledThreeStateButtonIgnoresTouches) {
    auto& b = widget<TestThreeState>();
    g.run("tap 480 250");
    EXPECT_EQ(b.frame, 2);
    EXPECT_EQ(gActed, 0);
    // The state lives in the frame itself: writing 0 is enough to make the button take touches.
    b.frame = 0;
    g.run("press 480 250\nstep");
    EXPECT_EQ(b.frame, 1);
    // Sliding off returns it to frame 0, not to the disabled frame 2, and the later lift counts
    // for nothing.
    g.run("move 100 500\nstep\nrelease\nstep");
    EXPECT_EQ(b.frame, 0);
    EXPECT_EQ(gActed, 0);
    g.run("tap 480 250");
    EXPECT_EQ(gActed, 1);
}

TEST_F(WidgetTest, ACheckboxFlipsAndWritesOnPressEvenWhenTheTouchSlidesOff) {
    auto& c = widget<TestCheckbox>();
    EXPECT_EQ(c.frame, 1);
    // The finger is still down here: value, frame and data file must all have changed before the
    // lift.
    g.run("press 820 400\nstep");
    EXPECT_EQ(g.state().zvuky, 0);
    EXPECT_EQ(c.frame, 0);
    EXPECT_NE(g.dataFile().find("zvuky=0"), std::string::npos);
    // Neither the slide nor the lift may undo the flip or flip it again.
    g.run("move 100 500\nstep\nrelease\nstep");
    EXPECT_EQ(g.state().zvuky, 0);
    g.run("tap 820 400");
    EXPECT_EQ(g.state().zvuky, 1);
    EXPECT_NE(g.dataFile().find("zvuky=1"), std::string::npos);
}

TEST_F(WidgetTest, TheBackArrowReturnsToTheMenuOnReleaseAndOnTheBackKey) {
    g.run("tap objSipkaZpet");
    EXPECT_EQ(g.runtime().currentScene(), "roomMenu");
    g.runtime().goTo("tWidgets");
    // The press starts on the arrow but the lift comes elsewhere, so the scene must stay.
    g.run("step\npress 80 80\nstep\nmove 480 500\nrelease\nstep");
    EXPECT_EQ(g.runtime().currentScene(), "tWidgets");
    g.run("back");
    EXPECT_EQ(g.runtime().currentScene(), "roomMenu");
}

TEST(Widgets, OutlinedTextDrawsEightBlackCopiesInOrderThenWhiteOnTop) {
    RecordingCanvas canvas;
    // A colour that is neither black nor white, so the checks below show that the function sets
    // both itself.
    canvas.setColor({10, 200, 30, 255});
    core::draw_text_outline(canvas, "3/6", 724, 101);
    // The offsets from (724, 101) are one pixel each way, beginning with (+1, +1). The unshifted
    // point comes last, so the white text covers the black copies.
    const double expected[9][2] = {{725, 102}, {723, 100}, {724, 102}, {725, 101}, {724, 100},
                                   {723, 101}, {723, 102}, {725, 100}, {724, 101}};
    ASSERT_EQ(canvas.texts.size(), 9u);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(canvas.texts[i].x, expected[i][0]) << i;
        EXPECT_EQ(canvas.texts[i].y, expected[i][1]) << i;
        EXPECT_EQ(canvas.texts[i].color, i < 8 ? platform::kBlack : platform::kWhite) << i;
    }
    // The caller's colour is not restored; the canvas is left white.
    EXPECT_EQ(canvas.color(), platform::kWhite);
}
