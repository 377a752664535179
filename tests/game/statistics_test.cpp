// The statistics screen and the kill counter, against the real game server
// and with replies held for the test.

#include "build_settings.h"
#include "headless_game.h"
#include "local_server.h"
#include "recording_canvas.h"

using testing_support::GameOptions;
using testing_support::HeadlessGame;
using testing_support::LocalServer;

namespace {

// Gives null when no visible object has the name. Some tests check for exactly that, while others
// use the result at once and so need the object on screen.
platform::Object* named(HeadlessGame& g, const std::string& name) { return g.runtime().findVisibleByName(name); }

// The menu, then the statistics through the trophy.
void openStatistics(HeadlessGame& g, bool online) {
    if (online) {
        g.run("step 2");
        // Without a server the replies are held, and the menu's version request has to be answered
        // here, or the next http-reply of a test would go to it instead of the download. With a
        // real server the answer is waited for.
        if (g.platform().heldHttp()) g.run("http-reply 200 104");
        else g.run("wait-http");
    } else {
        // Offline the game stays on the notice, and this button is the way past it to the menu.
        g.run("step\ntap objBtnNasrat");
    }
    g.run("tap objPohar\nstep");
    // A fatal assert returns from this helper alone, so it doesn't end the test that called it.
    ASSERT_EQ(g.runtime().currentScene(), "roomStatistiky");
}

// What a row draws: its texts and its rectangles.
testing_support::RecordingCanvas drawn(HeadlessGame& g, const std::string& row) {
    testing_support::RecordingCanvas canvas;
    // Draws the row by itself rather than the whole scene, so the canvas holds nothing from its
    // neighbours. The row must be visible, as the pointer isn't checked.
    named(g, row)->onDraw(canvas);
    return canvas;
}

// The row draws its value after its other texts, so the last one is the total.
std::string allKills(HeadlessGame& g) { return drawn(g, "objVsechnyVrazdy").texts.back().text; }

// Asks the server directly, through a second game that starts offline in a directory of its own.
// The tested game's data and transcript stay untouched. The result keeps its quotation marks, so
// callers compare it with "3" in quotes.
std::string serverTotal(const std::string& url) {
    HeadlessGame probe(GameOptions().withoutNetwork().server(url).in(testing_support::freshDir("probe")));
    probe.run("step");
    probe.platform().http().get(url + "/vrazdy.php");
    probe.run("wait-http");
    std::string reply = probe.events("http-reply").back();
    return reply.substr(reply.find('"'));
}

}  // namespace

TEST(Statistics, BarsShowTheEndingsFoundInTheFile) {
    struct Case {
        const char* achievements;
        double fillRight[4];
        const char* counts[4];
    };
    // A full bar ends at 926 and an empty one at 522, which leaves 404 to share out. One ending of
    // six gives 522 + 404 / 6, about 589.3. The last row names all thirteen endings: 2 + 2 + 6 +
    // 3.
    const Case cases[] = {
        {"", {522, 522, 522, 522}, {"0/2", "0/2", "0/6", "0/3"}},
        {"zvonek=1\n", {522, 522, 522 + 404.0 / 6, 522}, {"0/2", "0/2", "1/6", "0/3"}},
        {"plaz=1\nodpaleniAtomovky=1\nhoumles=1\nvyloha=1\nvystrely=1\nskrytaKamera=1\nrukavice=1\n"
         "bezpecnostniKamera=1\nzvonek=1\nhospodsky=1\nprodejceZbraniAtomovka=1\nreznik=1\nzastrelenProdavacem=1\n",
         {926, 926, 926, 926},
         {"2/2", "2/2", "6/6", "3/3"}},
    };
    const char* rows[] = {"objUspesneKonce", "objSlepeUlicky", "objZadrzeniPolicii", "objUmrtiHrace"};
    for (const Case& c : cases) {
        auto dir = testing_support::freshDir("data");
        // The kill count goes into the same section after the endings, so it must read 7 whatever
        // endings stand before it.
        testing_support::writeDataFile(dir, std::string("[achievementy]\n") + c.achievements + "tvojeVrazdy=7\n");
        HeadlessGame g(GameOptions().withoutNetwork().in(dir));
        openStatistics(g, false);
        for (int r = 0; r < 4; ++r) {
            auto canvas = drawn(g, rows[r]);
            // Fatal, because both rectangles are indexed next: first the frame, then the fill.
            ASSERT_EQ(canvas.rects.size(), 2u);
            EXPECT_EQ(canvas.rects[0].x1, 520);
            EXPECT_EQ(canvas.rects[0].x2, 928);
            EXPECT_NEAR(canvas.rects[1].x2, c.fillRight[r], 1e-9) << rows[r];
            EXPECT_EQ(canvas.texts.back().text, c.counts[r]) << rows[r];
            // 724 is the middle of the frame, (520 + 928) / 2.
            EXPECT_EQ(canvas.texts.back().x, 724);
        }
        EXPECT_EQ(drawn(g, "objTvojeVrazdy").texts.back().text, "7");
    }
}

TEST(Statistics, OfflineTheTotalIsErrAndTheUploadButtonIsDisabled) {
    HeadlessGame g(GameOptions().withoutNetwork());
    openStatistics(g, false);
    EXPECT_EQ(allKills(g), "err");
    EXPECT_EQ(named(g, "objBtnUpload")->frame, 2);
    g.run("tap objBtnUpload\nstep 5");
    // The transcript holds everything since launch, so neither the start-up, nor opening the
    // screen, nor the tap has sent a request.
    EXPECT_TRUE(g.events("http-get").empty());
    EXPECT_EQ(named(g, "objVsechnyVrazdyDownload"), nullptr);
}

TEST(Statistics, TheDownloadShowsShortAnswersOnlyAndIgnoresFailures) {
    struct Case {
        const char* reply;
        const char* shown;
    };
    // Ten characters are still shown and eleven become "err". A failed request or a 500 leaves the
    // total blank, which is not the same as "err".
    const Case cases[] = {
        {"http-reply 200 1234567890", "1234567890"}, {"http-reply 200 12345678901", "err"},
        {"http-reply -1", ""},                       {"http-reply 500 oops", ""},
    };
    for (const Case& c : cases) {
        HeadlessGame g;
        openStatistics(g, true);
        g.run(c.reply);
        EXPECT_EQ(allKills(g), c.shown) << c.reply;
        // The object that stands for the running download is gone after any of the four outcomes.
        EXPECT_EQ(named(g, "objVsechnyVrazdyDownload"), nullptr) << c.reply;
    }
}

TEST(Statistics, UploadFailuresKeepTheKillsAndRepliesAfterLeavingAreDropped) {
    auto dir = testing_support::freshDir("data");
    testing_support::writeDataFile(dir, "[achievementy]\ntvojeVrazdy=5\nnoveVrazdy=2\n");
    HeadlessGame g(GameOptions().in(dir));
    openStatistics(g, true);
    // Answering the download first makes the upload the next request that a held reply goes to.
    g.run("http-reply -1");  // the download failed
    for (const char* refusal : {"http-reply 403 forged", "http-reply -1"}) {
        g.run("tap objBtnUpload");
        g.run(refusal);
        // The space after the number makes the match exact; without it a longer number starting
        // with 178 would pass too.
        EXPECT_EQ(g.events("message").back().substr(0, 4), "178 ") << refusal;
        g.run("answer ok");
        EXPECT_EQ(g.state().noveVrazdy, 2);
        // A refused upload has to leave the new kills both in memory and in the file, so that the
        // next press can send them again.
        EXPECT_NE(g.dataFile().find("noveVrazdy=2"), std::string::npos);
    }
    g.run("tap objBtnUpload\nback\nhttp-reply 200 999\nstep");  // answered after the player left
    EXPECT_EQ(g.runtime().currentScene(), "roomMenu");
    EXPECT_EQ(g.state().noveVrazdy, 2);
    // Had the late 200 been taken, the kills would be 0 and the newest message 177. It is still
    // the 178 from the loop above.
    EXPECT_EQ(g.events("message").back().substr(0, 4), "178 ");
    // Opening the screen again starts a new download, which is failed first so that the last reply
    // belongs to the upload.
    g.run("tap objPohar\nstep\nhttp-reply -1\ntap objBtnUpload\nhttp-reply 200 123456789012");
    EXPECT_EQ(g.events("message").back().substr(0, 4), "177 ");
    // Twelve digits would be "err" for the download, whose limit is ten characters.
    EXPECT_EQ(allKills(g), "123456789012");  // an upload's answer is shown as it comes
    EXPECT_EQ(g.state().noveVrazdy, 0);
    // A successful upload clears the new kills but leaves the player's own total alone.
    EXPECT_EQ(g.state().tvojeVrazdy, 5);
}

TEST(Statistics, TheUploadButtonIsBusyUntilTheReplyAndSendsOneAtATime) {
    HeadlessGame g;
    openStatistics(g, true);
    g.run("http-reply 200 7\ntap objBtnUpload\nstep 40");
    g.run("tap objBtnUpload");  // busy: nothing more is sent
    EXPECT_EQ(g.events("http-get").size(), 3u);  // version, download, one upload
    // The hash is the SHA-1 of the count in decimal followed by the secret, here "0" and the
    // secret.
    std::string zeroHash = platform::sha1Hex(std::string("0") + testing_support::kTestSecret);
    EXPECT_NE(g.events("http-get").back().find("/vrazdy.php?vrazd=0&hash=" + zeroHash), std::string::npos);
    g.run("http-reply 200 7");
    // The message about the finished upload is answered before the button is pressed again.
    g.run("answer ok\ntap objBtnUpload");
    EXPECT_EQ(g.events("http-get").size(), 4u);
}

TEST(Statistics, InfoButtonsShowTheirRowsHelp) {
    HeadlessGame g(GameOptions().withoutNetwork());
    openStatistics(g, false);
    // The numbers don't follow the order of the rows: the arrests have 174 and the player's deaths
    // 173.
    const std::pair<const char*, const char*> buttons[] = {
        {"objInfoUspesneKonce", "171 "}, {"objInfoSlepeUlicky", "172 "}, {"objInfoZadrzeniPolicii", "174 "},
        {"objInfoUmrtiHrace", "173 "},   {"objInfoTvojeVrazdy", "175 "}, {"objInfoVsechnyVrazdy", "176 "},
    };
    for (auto [button, message] : buttons) {
        g.run(std::string("tap ") + button);
        EXPECT_EQ(g.events("message").back().substr(0, 4), message) << button;
        EXPECT_EQ(named(g, button)->frame, 0);
        g.run("answer ok");
    }
}

TEST(KillCounter, KillsGoToTheRealServerAndTheTotalGrowsByThem) {
    LocalServer server;
    ASSERT_FALSE(server.url().empty());
    HeadlessGame g(GameOptions().server(server.url()));
    for (int i = 0; i < 3; ++i) g.game().settings.recordKill();
    openStatistics(g, true);
    g.run("wait-http");
    EXPECT_EQ(allKills(g), "0");
    g.run("tap objBtnUpload\nwait-http");
    // The three recorded kills travel as one number in a single request.
    EXPECT_NE(g.events("http-get").back().find("?vrazd=3&hash="), std::string::npos);
    EXPECT_EQ(g.events("message").back().substr(0, 4), "177 ");
    EXPECT_EQ(allKills(g), "3");
    EXPECT_EQ(serverTotal(server.url()), "\"3\"");
    EXPECT_EQ(g.state().noveVrazdy, 0);
    // The text searched for spans two lines, so the two counts must stand next to each other in
    // the file, in this order.
    EXPECT_NE(g.dataFile().find("tvojeVrazdy=3\nnoveVrazdy=0"), std::string::npos);
    g.run("answer ok\ntap objBtnUpload\nwait-http");  // nothing new: 0 is sent and accepted
    EXPECT_NE(g.events("http-get").back().find("?vrazd=0&hash="), std::string::npos);
    EXPECT_EQ(g.events("message").back().substr(0, 4), "177 ");
    g.game().settings.recordKill();
    // The screen is opened again and its download finished while the server still runs, so the
    // upload is the one request that meets a stopped server.
    g.run("answer ok\nback\ntap objPohar\nwait-http");
    server.stop();
    g.run("tap objBtnUpload\nwait-http");
    EXPECT_EQ(g.events("message").back().substr(0, 4), "178 ");
    EXPECT_EQ(g.state().noveVrazdy, 1);
    EXPECT_NE(g.dataFile().find("noveVrazdy=1"), std::string::npos);
}

// The server refuses an upload over its cap, which the game's build shares.
TEST(KillCounter, MoreKillsThanOneUploadCarriesGoWithTheNextPress) {
    LocalServer server;
    ASSERT_FALSE(server.url().empty());
    const long long cap = buildSettings::uploadCap;
    auto dir = testing_support::freshDir("data");
    // Three kills over the cap are enough to need a second upload.
    testing_support::writeDataFile(dir, "[achievementy]\ntvojeVrazdy=" + std::to_string(cap + 3) +
                                            "\nnoveVrazdy=" + std::to_string(cap + 3) + "\n");
    HeadlessGame g(GameOptions().server(server.url()).in(dir));
    openStatistics(g, true);
    g.run("wait-http");
    const std::string uploaded = g.game().getText(177);
    struct Press {
        long long sent, left, total;
    };
    // The first press sends the cap, leaves 3 and brings the server to the cap. The second sends
    // those 3, leaves 0 and brings it to cap + 3.
    for (Press press : {Press{cap, 3, cap}, Press{3, 0, cap + 3}}) {
        SCOPED_TRACE(press.sent);
        g.run("tap objBtnUpload\nwait-http");
        EXPECT_NE(g.events("http-get").back().find("?vrazd=" + std::to_string(press.sent) + "&hash="),
                  std::string::npos);
        std::string message = g.events("message").back();
        EXPECT_EQ(message.substr(0, 4), "177 ");
        // The transcript holds the message as a JSON string, so the expected text is escaped the
        // same way before the search. The number in brackets is what this press sent.
        EXPECT_NE(message.find(platform::jsonString(uploaded + " (" + std::to_string(press.sent) + ")")),
                  std::string::npos)
            << message;
        EXPECT_EQ(g.state().noveVrazdy, press.left);
        // The line break ends the number, so a 3 can't match a 30.
        EXPECT_NE(g.dataFile().find("noveVrazdy=" + std::to_string(press.left) + "\n"), std::string::npos);
        EXPECT_EQ(allKills(g), std::to_string(press.total));
        g.run("answer ok");
    }
    // The server's sum equals what the player had, so nothing was lost or counted twice between
    // the presses.
    EXPECT_EQ(serverTotal(server.url()), "\"" + std::to_string(cap + 3) + "\"");
}
