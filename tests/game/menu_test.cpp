// The main menu: its set-up, the version check as the menu sees it, Play,
// Restart and the dog; the settings screen.

#include "headless_game.h"
#include "recording_canvas.h"
#include "inventory/inventory_panel.h"
#include "online/version_check.h"

using testing_support::GameOptions;
using testing_support::HeadlessGame;

namespace {

// Finds visible objects only, so a null result means that the object is absent or hidden.
platform::Object* named(HeadlessGame& g, const std::string& name) { return g.runtime().findVisibleByName(name); }
// Does not check for null: the object has to be on screen when this is called.
int frameOf(HeadlessGame& g, const std::string& name) { return named(g, name)->frame; }

}  // namespace

TEST(Menu, OnlineTheTrophyWaitsForTheVersionReplyFailedOrNot) {
    // One reply with our own version, one failed connection and one HTTP error. Each ends the
    // check and frees the trophy, and none names a newer version, so no question is asked.
    for (const char* reply : {"http-reply 200 104", "http-reply -1", "http-reply 404 Not found"}) {
        HeadlessGame g;
        g.run("step 2");
        // Frame 2 is the disabled look and frame 0 the ordinary one.
        EXPECT_EQ(frameOf(g, "objPohar"), 2);
        ASSERT_NE(named(g, "objLoading"), nullptr);
        g.run("tap objPohar");  // disabled: nothing
        EXPECT_EQ(frameOf(g, "objPohar"), 2);
        g.run(reply);
        EXPECT_EQ(frameOf(g, "objPohar"), 0) << reply;
        EXPECT_EQ(named(g, "objLoading"), nullptr) << reply;
        EXPECT_TRUE(g.events("question").empty()) << reply;
    }
}

TEST(Menu, TheVersionLabelIsDrawnOnlyOnceTheCheckHasFinished) {
    HeadlessGame g;
    g.run("step 2");
    // Draws a whole frame and keeps only texts that match the label in wording, place and colour,
    // so the menu's other texts cannot satisfy the test.
    auto labels = [&g] {
        testing_support::RecordingCanvas canvas;
        g.runtime().draw(canvas);
        std::vector<std::string> out;
        for (const auto& t : canvas.texts)
            if (t.text == "v1.0.5" && t.x == 1 && t.y == 540 && t.color == platform::kBlack) out.push_back(t.text);
        return out;
    };
    EXPECT_TRUE(labels().empty());
    g.run("http-reply 200 104");
    EXPECT_EQ(labels(), std::vector<std::string>{"v1.0.5"});
}

TEST(VersionCheck, OnlyAPlainNumberAboveOurOwnAsks) {
    struct Case {
        int status;
        const char* body;
        bool newer;
    };
    // The body must be digits only: signs, spaces and an exponent are refused, while a leading
    // zero is accepted. The 23-digit number is too large for a 64-bit integer and must still count
    // as greater than 104. Statuses 200 and 204 are accepted; 302, 404, 500 and -1 are refused
    // whatever the body.
    const Case cases[] = {
        {200, "104", false}, {200, "105", true},   {200, "0105", true},  {200, "99999999999999999999999", true},
        {200, "", false},    {200, "abc", false},  {200, "-105", false}, {200, "+105", false},
        {200, " 105", false}, {200, "105 ", false}, {200, "1e9", false}, {204, "105", true},
        {404, "105", false}, {500, "999", false},  {-1, "", false},     {302, "105", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(online::namesNewerVersion(c.status, c.body, 104), c.newer) << c.status << " '" << c.body << "'";
}

TEST(Menu, RestartIsDisabledUntilAGameHasBegunAndStaysEnabled) {
    HeadlessGame g(GameOptions().withoutNetwork());
    // The first tap leaves the notice for the menu. The second hits Restart before a game exists,
    // which must change nothing.
    g.run("step\ntap objBtnNasrat\ntap objBtnRestart");
    EXPECT_EQ(frameOf(g, "objBtnRestart"), 2);
    EXPECT_TRUE(g.events("restart").empty());
    // Starts a game, skips ahead to the street and returns to the menu with the Back key. A game
    // has now begun, so Restart is enabled.
    g.run("tap objBtnPlay\nanswer ok\ntap objBtnPreskocit\nstep\nanswer ok\nback");
    EXPECT_EQ(g.runtime().currentScene(), "roomMenu");
    EXPECT_EQ(frameOf(g, "objBtnRestart"), 0);
    g.run("tap objBtnRestart\nstep");
    EXPECT_EQ(g.events("restart").size(), 1u);
    EXPECT_EQ(g.runtime().currentScene(), "roomStart");
}

TEST(Menu, BackDuringPlayThenPlayReturnsToTheSameSceneWithTheSameItems) {
    HeadlessGame g(GameOptions().withoutNetwork());
    g.run("step\ntap objBtnNasrat\ntap objBtnPlay\nanswer ok\ntap objBtnPreskocit\nstep\nanswer ok");
    ASSERT_EQ(g.runtime().currentScene(), "roomUlice");
    inventory::scrVlozitDoInventare(g.runtime(), inventory::objPivoInv::type);
    // Values set by hand, different from those of a new game, so that a Play that started over
    // instead of returning would be noticed.
    g.state().zabityTypekZaObchodem = 1;
    g.state().penize = 688;
    g.run("back\ntap objBtnNastaveni\nback\nstep");  // the settings' Back key returns to the menu
    EXPECT_EQ(g.runtime().currentScene(), "roomMenu");
    EXPECT_EQ(g.state().navratovaMistnost, "roomUlice");
    g.run("tap objBtnPlay\nstep");
    EXPECT_EQ(g.runtime().currentScene(), "roomUlice");
    EXPECT_TRUE(g.runtime().find<inventory::objInventar>()->visible);
    EXPECT_TRUE(g.runtime().find<inventory::objPivoInv>()->visible);
    EXPECT_EQ(inventory::describeSlots(g.runtime()).substr(0, 11), "objPivoInv,");
    EXPECT_EQ(g.state().zabityTypekZaObchodem, 1);
    EXPECT_EQ(g.state().penize, 688);
    // Coming back to the street must show the old panel again, not create another beside it.
    EXPECT_EQ(g.runtime().instances(inventory::objInventar::type).size(), 1u);
}

TEST(Menu, TheDogIgnoresPressesWithSoundsOffAndFiresOnceIn075Seconds) {
    HeadlessGame g(GameOptions().withoutNetwork());
    g.run("step\ntap objBtnNasrat");
    g.state().zvuky = 0;
    // Forty steps are well beyond the 0.75 seconds, so a shot that was merely delayed would have
    // shown up by now.
    g.run("tap objPes\nstep 40");
    EXPECT_TRUE(g.events("sound").empty());
    EXPECT_EQ(g.runtime().findVisibleByName("objKulka"), nullptr);
    g.state().zvuky = 1;
    // The second tap falls inside the wait and must neither repeat the first sound nor start the
    // wait again.
    g.run("tap objPes\nstep 5\ntap objPes\nstep 14");  // 2 + 5 + 2 + 14 = 23 steps: the 0.75 s are up
    EXPECT_EQ(g.events("sound"), std::vector<std::string>{"sndMagnum priority=0"});
    // At 30 steps a second 0.75 s is 22.5 steps, so nothing has come after 23 and sndSvunk comes
    // on the next. Had the second tap, made after 7 steps, restarted the wait, it would come only
    // about step 31.
    g.run("step");
    ASSERT_EQ(g.events("sound").size(), 2u);
    EXPECT_EQ(g.events("sound")[1], "sndSvunk priority=0");
    // The game runs at double speed for a while after the shot and must return to 30 by itself.
    EXPECT_EQ(g.runtime().speed(), 60);
    g.run("step 30");
    EXPECT_EQ(g.runtime().speed(), 30);
    EXPECT_EQ(frameOf(g, "objPes"), 1);
    EXPECT_EQ(g.events("sound").back(), "sndRozbitaHlava priority=0");
}

TEST(Settings, EveryChangeIsWrittenOnPressAndLabelsFollowTheLanguage) {
    HeadlessGame g(GameOptions().withoutNetwork());
    g.run("step\ntap objBtnNasrat\ntap objBtnNastaveni\nstep");
    ASSERT_EQ(g.runtime().currentScene(), "roomNastaveni");
    // The press is not released yet, so finding the value in the file shows that the write does
    // not wait for the release.
    g.run("press objCbVibrace\nstep");
    EXPECT_NE(g.dataFile().find("vibrace=0"), std::string::npos);
    EXPECT_TRUE(g.events("vibrate").empty());
    g.run("release\nstep\ntap objCbVibrace");
    EXPECT_NE(g.dataFile().find("vibrace=1"), std::string::npos);
    EXPECT_TRUE(g.events("vibrate").empty());  // switching vibration on does not vibrate
    g.run("press objBtnJazyk\nstep\nmove 480 520\nrelease\nstep");  // slid off: nothing
    EXPECT_EQ(g.state().jazyk, 0);
    g.run("tap objBtnJazyk");
    EXPECT_EQ(g.state().jazyk, 1);
    EXPECT_NE(g.dataFile().find("jazyk=1"), std::string::npos);
    EXPECT_EQ(frameOf(g, "objBtnJazyk"), 0);
    g.run("tap objBtnJazyk");
    EXPECT_EQ(g.state().jazyk, 0);
    // The exact list shows one write for each change, and none for the release or for the press
    // that slid off. The extra parentheses keep the macro from splitting the braced list at its
    // commas.
    EXPECT_EQ(g.events("ini-write"),
              (std::vector<std::string>{"main.vibrace=0", "main.vibrace=1", "main.jazyk=1", "main.jazyk=0"}));
}
