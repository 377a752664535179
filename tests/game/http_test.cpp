// Requests through libcurl against the real game server on loopback, and
// requests held for the script.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <algorithm>

#include "headless_game.h"
#include "local_server.h"

using testing_support::GameOptions;
using testing_support::HeadlessGame;
using testing_support::LocalServer;

namespace {

// Records a reply as "status body" only when its id equals asked, so the replies to a test's other
// requests are dropped here and show only in the http-reply events.
class ReplyCatcher : public core::GameObject {
    DRV_OBJECT(ReplyCatcher, core::GameObject)
public:
    void onHttpReply(core::Id id, int status, const std::string& body) override {
        if (id == asked) got.push_back(std::to_string(status) + " " + body);
    }
    core::Id asked;
    std::vector<std::string> got;
};

// Offline, so the menu's version check sends nothing of its own.
GameOptions withCatcher(std::string server = "") {
    GameOptions o;
    o.offline = true;
    o.serverUrl = std::move(server);
    // The catcher is made on entering tHttp, so a test has to go there and step before it can find
    // the catcher and set asked.
    o.extraScenes.push_back({"tHttp", true, "", [](platform::Runtime& rt) { rt.create<ReplyCatcher>(0, 0); }});
    return o;
}

}  // namespace

TEST(Http, RealRequestsReachTheServerAndRepliesReachTheAsker) {
    LocalServer server;
    // The address is empty when the server could not be started, and each request below is built
    // from it.
    ASSERT_FALSE(server.url().empty()) << "the server did not start";
    HeadlessGame g(withCatcher(server.url()));
    g.run("step 3");
    g.runtime().goTo("tHttp");
    g.run("step");
    auto* catcher = g.runtime().find<ReplyCatcher>();
    // The id exists only once get returns. It has to be stored before wait-http hands out the
    // replies, or the catcher would not know its own.
    catcher->asked = g.platform().http().get(server.url() + "/DRV1verze.php");
    g.platform().http().get(server.url() + "/no-such-page");
    g.run("wait-http");
    // A single entry also proves the filter: the reply for the missing page carries another id and
    // must not land here.
    EXPECT_EQ(catcher->got, std::vector<std::string>{"200 104"});
    // The two transfers run side by side, so their replies may come in either order.
    auto replies = g.events("http-reply");
    ASSERT_EQ(replies.size(), 2u);
    std::string version = "id=" + catcher->asked.str() + " status=200 \"104\"";
    EXPECT_NE(std::find(replies.begin(), replies.end(), version), replies.end());
    EXPECT_EQ(std::count_if(replies.begin(), replies.end(),
                            [](const std::string& r) { return r.find("status=404") != std::string::npos; }),
              1);
}

TEST(Http, AFailedConnectionGivesANegativeStatus) {
    std::string url;
    {
        LocalServer gone;  // started and stopped at once, so nothing listens on its port
        // Copied into the outer string because the server is killed, and its own string destroyed,
        // at the closing brace.
        url = gone.url();
    }
    HeadlessGame g(withCatcher(url));
    g.run("step 3");
    g.platform().http().get(url + "/vrazdy.php");
    g.run("wait-http");
    auto replies = g.events("http-reply");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_NE(replies[0].find("status=-1 \"\""), std::string::npos) << replies[0];
}

TEST(Http, HeldRequestsWaitForTheScriptsReplyInOrder) {
    HeadlessGame g(withCatcher());
    g.run("step 3");
    g.runtime().goTo("tHttp");
    g.run("step");
    auto* catcher = g.runtime().find<ReplyCatcher>();
    core::Id first = g.platform().http().get("http://127.0.0.1:8765/vrazdy.php");
    catcher->asked = g.platform().http().get("http://127.0.0.1:8765/DRV1verze.php");
    g.run("step 50");
    EXPECT_TRUE(catcher->got.empty());
    // Each scripted reply answers the oldest request still held, so 200 goes to first and 500 to
    // the catcher. The text from # on belongs to the body, and a reply without a body gives an
    // empty one, hence "500 " with its trailing space.
    g.run("http-reply 200 12 # not a comment\nhttp-reply 500");
    EXPECT_EQ(catcher->got, std::vector<std::string>{"500 "});
    EXPECT_EQ(g.events("http-reply")[0], "id=" + first.str() + " status=200 \"12 # not a comment\"");
    // Both held requests are answered by now, so a third reply has no taker: tryRun returns false
    // and the reason is left in error().
    EXPECT_FALSE(g.tryRun("http-reply 200 x"));
    EXPECT_EQ(g.error(), "no pending request");
}
