// Launch, the start-up sequence, the phone-language rule and restart.

#include "headless_game.h"
#include "recording_canvas.h"

using testing_support::GameOptions;
using testing_support::HeadlessGame;

namespace {

// Everything recorded so far is thrown away first, so the last "state" event is the one asked for
// here. A test that counts events over its whole run can't call this in between.
std::string stateLine(HeadlessGame& g) {
    g.clearTranscript();
    g.run("state");
    auto lines = g.events("state");
    return lines.empty() ? "" : lines.back();
}

}  // namespace

TEST(StartUp, OnlineLaunchGoesToTheMenuWithEveryGlobalAtItsInitialValue) {
    HeadlessGame g;
    // The pieces join into one string, so each but the last ends in a space. The scene is left out
    // because it is the one part that differs in both comparisons below.
    const std::string initial =
        "slots=-,-,-,-,-,-,-,-,-,-,-,- obchodSeZbranemi=0 diraVeVyloze=0 mrtvySef=0 vystrely=0 "
              "mamPrachy=0 konec=0 navratovaMistnost=none penize=700 zabityTypekZaObchodem=0 getVerze=none "
              "uploadVrazdy=none downloadVrazdy=none zvuky=1 vibrace=1 vyskakovaciHlasky=1 jazyk=0 tvojeVrazdy=0 "
              "noveVrazdy=0 pocetHlasek=183";
    EXPECT_EQ(stateLine(g), "scene=roomStart " + initial);
    g.run("step 3");
    EXPECT_EQ(g.runtime().currentScene(), "roomMenu");
    // The menu's set-up has sent the version request; nothing else changed.
    std::string expected = initial;
    // "getVerze=none" is 13 characters long. The request's number isn't known beforehand, so it is
    // copied from the state, and the next check is needed because a value still at none would also
    // compare equal.
    expected.replace(expected.find("getVerze=none"), 13, "getVerze=" + g.state().getVerze.str());
    EXPECT_FALSE(g.state().getVerze.isNone());
    EXPECT_EQ(stateLine(g), "scene=roomMenu " + expected);
}

TEST(StartUp, OfflineLaunchStaysOnTheNotice) {
    HeadlessGame g(GameOptions().withoutNetwork());
    g.run("step 10");
    EXPECT_EQ(g.runtime().currentScene(), "roomStart");
    // The transcript is never cleared here, so one event means the start scene was entered once
    // and not left in ten steps. The size is tested first, which keeps the index off an empty
    // list.
    EXPECT_TRUE(g.events("scene").size() == 1 && g.events("scene")[0] == "roomStart");
}

// The notice is white on a dark sign, and black on the sign lit up while the
// go button is held; the sign holds every line of it.
TEST(StartUp, TheNoticeSignLightsUpWhileTheGoButtonIsHeld) {
    HeadlessGame g(GameOptions().withoutNetwork());
    g.run("step");
    struct Seen {
        int frame;
        platform::Box sign;
        platform::Color text;
    };
    // Draws one frame on a new canvas, so the counts cover that frame alone. The EXPECTs don't
    // stop the test; the return with frame -1 keeps the code below from indexing an empty list.
    auto seen = [&g] {
        testing_support::RecordingCanvas canvas;
        g.runtime().draw(canvas);
        EXPECT_EQ(canvas.sliced.size(), 1u);
        EXPECT_EQ(canvas.wrappedTexts.size(), 1u);
        if (canvas.sliced.empty() || canvas.wrappedTexts.empty()) return Seen{-1, {}, {}};
        EXPECT_EQ(canvas.sliced[0].name, "sprOznameni");
        std::vector<std::string> lines = canvas.wrap("fntMenu", g.game().getText(135), 720);
        const platform::Box& sign = canvas.sliced[0].box;
        for (const auto& line : lines) {
            double w = canvas.textWidth("fntMenu", line);
            // Lines are centred on x = 480. One 600 wide would run from 180 to 780, and the sign
            // has to reach past both ends.
            EXPECT_TRUE(sign.left < 480 - w / 2 && sign.right > 480 + w / 2) << line;
        }
        EXPECT_LT(sign.top, 50);
        // The first line starts at y = 50 and each next one 32 lower, so the last of five would
        // start at 178; its own height is added to get the lowest point of the text.
        EXPECT_GT(sign.bottom, 50 + (lines.size() - 1) * 32.0 + canvas.lineHeight("fntMenu"));
        return Seen{canvas.sliced[0].frame, sign, canvas.wrappedTexts[0].color};
    };
    Seen up = seen();
    EXPECT_EQ(up.frame, 0);
    EXPECT_EQ(up.text, platform::kWhite);
    g.run("press objBtnJdiZapnoutInternet\nstep");
    Seen held = seen();
    EXPECT_EQ(held.frame, 1);
    EXPECT_EQ(held.text, platform::kBlack);
    // No release is sent: moving the pointer away is enough to turn the sign dark again.
    g.run("move 480 300\nstep");
    EXPECT_EQ(seen().frame, 0);
    g.run("press objBtnNasrat\nstep");  // the other button leaves the notice as it is
    EXPECT_EQ(seen().frame, 0);
}

TEST(StartUp, PhoneLanguageGivesTheLanguageWhenNoneIsStored) {
    struct Case {
        const char* phone;
        int jazyk;
    };
    for (Case c : {Case{"cs", 1}, Case{"sk", 1}, Case{"de", 0}, Case{"en", 0}}) {
        HeadlessGame g(GameOptions().phone(c.phone));
        g.run("step");
        EXPECT_EQ(g.state().jazyk, c.jazyk) << c.phone;
    }
}

TEST(StartUp, StoredSettingsWinOverThePhoneAndDamageReadsAsDefaults) {
    struct Case {
        const char* file;
        const char* phone;
        int zvuky, vibrace, popups, jazyk;
    };
    // In the first row the stored 0 beats the 1 that "cs" would give. In the third, 7 is no
    // language, so "sk" decides and gives 1, while 2, -1 and "yes" all fall back to 1. In the
    // last, the spaced "zvuky = 0" still counts despite the broken lines around it.
    const Case cases[] = {
        {"[main]\njazyk=0\n", "cs", 1, 1, 1, 0},
        {"[main]\njazyk=1\nzvuky=0\nvibrace=0\nvyskakovaciHlasky=0\n", "en", 0, 0, 0, 1},
        {"[main]\njazyk=7\nzvuky=2\nvibrace=-1\nvyskakovaciHlasky=yes\n", "sk", 1, 1, 1, 1},
        {"\x01\x02 this is not INI at all\n====\n[[[\n", "de", 1, 1, 1, 0},
        {"garbage line\n[main]\nzvuky = 0\nnonsense\n", "en", 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        auto dir = testing_support::freshDir("data");
        testing_support::writeDataFile(dir, c.file);
        HeadlessGame g(GameOptions().phone(c.phone).in(dir));
        g.run("step");
        EXPECT_EQ(g.state().zvuky, c.zvuky) << c.file;
        EXPECT_EQ(g.state().vibrace, c.vibrace) << c.file;
        EXPECT_EQ(g.state().vyskakovaciHlasky, c.popups) << c.file;
        EXPECT_EQ(g.state().jazyk, c.jazyk) << c.file;
    }
}

TEST(StartUp, TextTableHoldsBothLanguagesAtTheirPositions) {
    HeadlessGame g;
    g.run("step");
    const auto& t = g.game().texts;
    ASSERT_EQ(t.pocetHlasek(), 183);
    EXPECT_EQ(t.hlaska().at(181), "Do you really want to quit the game?");
    // Positions start at 1, with English in 1 to 183 and Czech in 184 to 366, so Czech text n
    // stands at 183 + n.
    EXPECT_EQ(t.hlaska().at(183 + 181), "Opravdu chceš ukončit hru?");
    g.state().jazyk = 1;
    EXPECT_EQ(g.game().getText(183), t.hlaska().at(366));
    EXPECT_EQ(g.game().getText(1), t.hlaska().at(184));
    g.state().jazyk = 0;
    EXPECT_EQ(g.game().getText(1), t.hlaska().at(1));
    EXPECT_EQ(g.game().getText(183), "Processing...");
}

TEST(StartUp, RestartRunsTheStartUpAgainAndKeepsChangedSettings) {
    HeadlessGame g;
    g.run("step 3");
    g.state().mrtvySef = 1;
    g.state().navratovaMistnost = "roomUlice";
    g.state().zvuky = 0;
    // The sound setting is stored as well as set in the state. The restart puts the state back to
    // its initial values, as mrtvySef shows, and the start-up then reads the stored 0.
    g.game().settings.writeSetting("zvuky", 0);
    g.runtime().restart();
    g.run("step 3");
    EXPECT_EQ(g.events("restart").size(), 1u);
    EXPECT_EQ(g.runtime().currentScene(), "roomMenu");
    EXPECT_EQ(g.state().mrtvySef, 0);
    EXPECT_TRUE(g.state().navratovaMistnost.empty());
    EXPECT_EQ(g.state().zvuky, 0);
}
