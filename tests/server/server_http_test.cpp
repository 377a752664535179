// The server end to end over loopback HTTP.

#include "test_support.h"
#include "upload_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <set>

namespace dravenka::server::test {
namespace {

// Every case runs on both stores: an SQLite file and a PostgreSQL database.
class ServerHttp : public ::testing::TestWithParam<Backend> {
 protected:
  TestDatabase database{GetParam()};
  const std::string& db = database.uri();
};

INSTANTIATE_TEST_SUITE_P(Backends, ServerHttp, bothBackends, backendName);

TEST_P(ServerHttp, FreshTotalIsZeroAsPlainText) {
  RunningServer server(db, unlimitedSettings());
  const Reply reply = server.get("/vrazdy.php");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "0");
  EXPECT_EQ(reply.contentType.rfind("text/plain", 0), 0u) << reply.contentType;
}

TEST_P(ServerHttp, SignedUploadsGrowTheTotalAndAnswerIt) {
  RunningServer server(db, unlimitedSettings());
  EXPECT_EQ(server.get(uploadTarget("3")).body, "3");
  const Reply second = server.get(uploadTarget("40"));
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(second.body, "43");
  EXPECT_EQ(server.total(), "43");
}

TEST_P(ServerHttp, ZeroIsAcceptedAndChangesNothing) {
  RunningServer server(db, unlimitedSettings());
  server.get(uploadTarget("7"));
  const Reply reply = server.get(uploadTarget("0"));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "7");
}

TEST_P(ServerHttp, UppercaseDigestIsAccepted) {
  RunningServer server(db, unlimitedSettings());
  std::string digest = uploadDigest("5", testSecret);
  std::transform(digest.begin(), digest.end(), digest.begin(), [](char c) { return std::toupper(c); });
  const Reply reply = server.get("/vrazdy.php?vrazd=5&hash=" + digest);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "5");
}

TEST_P(ServerHttp, CountAtTheCapIsAccepted) {
  RunningServer server(db, unlimitedSettings());
  const std::string cap = std::to_string(buildSettings::uploadCap);
  EXPECT_EQ(server.get(uploadTarget(cap)).body, cap);
}

// Each bad upload is refused with a 4xx and a reason, and the total stays as it was.
// Where a digest is given, it is the right one for the text sent, so only the rule
// named in the case can be what refuses it.
TEST_P(ServerHttp, BadUploadsAreRefusedAndChangeNothing) {
  RunningServer server(db, unlimitedSettings());
  ASSERT_EQ(server.get(uploadTarget("2")).body, "2");
  const auto hashOf = [](const std::string& count) { return uploadDigest(count, testSecret); };
  const std::string h3 = hashOf("3");
  const std::string overCap = std::to_string(buildSettings::uploadCap + 1);
  struct Case {
    const char* what;
    std::string query;
    int status;
  };
  const std::vector<Case> cases = {
      {"forged hash", "vrazd=3&hash=" + hashOf("4"), 403},
      {"hash of another secret", "vrazd=3&hash=" + uploadDigest("3", "Qzx7Wx"), 403},
      {"all-zero hash", "vrazd=3&hash=" + std::string(40, '0'), 403},
      {"uppercase count key", "VRAZD=3&hash=" + h3, 400},
      {"uppercase hash key", "vrazd=3&HASH=" + h3, 400},
      {"capitalised keys", "Vrazd=3&Hash=" + h3, 400},
      {"negative", "vrazd=-3&hash=" + hashOf("-3"), 400},
      {"plus sign", "vrazd=+3&hash=" + hashOf("+3"), 400},
      {"leading zero", "vrazd=03&hash=" + hashOf("03"), 400},
      {"double zero", "vrazd=00&hash=" + hashOf("00"), 400},
      {"over the cap", "vrazd=" + overCap + "&hash=" + hashOf(overCap), 400},
      {"non-digits", "vrazd=3a&hash=" + hashOf("3a"), 400},
      {"decimal point", "vrazd=3.0&hash=" + hashOf("3.0"), 400},
      {"percent-encoded digit", "vrazd=%33&hash=" + h3, 400},
      {"huge", "vrazd=99999999999999999999999&hash=" + hashOf("99999999999999999999999"), 400},
      {"just past int64", "vrazd=9223372036854775808&hash=" + hashOf("9223372036854775808"), 400},
      {"empty count", "vrazd=&hash=" + hashOf(""), 400},
      {"missing hash", "vrazd=3", 400},
      {"empty hash", "vrazd=3&hash=", 400},
      {"hash only", "hash=" + h3, 400},
      {"repeated count", "vrazd=3&vrazd=3&hash=" + h3, 400},
      {"repeated hash", "vrazd=3&hash=" + h3 + "&hash=" + h3, 400},
      {"extra key", "vrazd=3&hash=" + h3 + "&x=1", 400},
      {"trailing ampersand", "vrazd=3&hash=" + h3 + "&", 400},
      {"key without value", "vrazd=3&hash", 400},
      {"short hash", "vrazd=3&hash=" + h3.substr(1), 400},
      {"long hash", "vrazd=3&hash=" + h3 + "0", 400},
      {"non-hex hash", "vrazd=3&hash=" + h3.substr(1) + "g", 400},
      {"unknown keys only", "foo=bar", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Reply reply = server.get("/vrazdy.php?" + c.query);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_FALSE(reply.body.empty());
    EXPECT_EQ(server.total(), "2");
  }
}

TEST_P(ServerHttp, HeadRequestNeverUploads) {
  RunningServer server(db, unlimitedSettings());
  EXPECT_EQ(fetch(server.port(), uploadTarget("3"), "HEAD").status, 405);
  EXPECT_EQ(server.total(), "0");
}

TEST_P(ServerHttp, RateLimitAnswers429AfterTheBurstButNotForDownloads) {
  ServiceSettings settings = unlimitedSettings();
  settings.burst = 5;
  settings.rate = 0.001;  // no refill within the test
  RunningServer server(db, settings);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(server.get(uploadTarget("1")).status, 200) << i;
  const Reply limited = server.get(uploadTarget("1"));
  EXPECT_EQ(limited.status, 429);
  EXPECT_FALSE(limited.body.empty());
  for (int i = 0; i < 10; ++i) EXPECT_EQ(server.get("/vrazdy.php").status, 200);
  EXPECT_EQ(server.total(), "5");
}

TEST_P(ServerHttp, RefusedAttemptsUseUpTheBurstToo) {
  ServiceSettings settings = unlimitedSettings();
  settings.burst = 3;
  settings.rate = 0.001;
  RunningServer server(db, settings);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(server.get("/vrazdy.php?vrazd=1&hash=" + std::string(40, 'a')).status, 403);
  }
  EXPECT_EQ(server.get(uploadTarget("1")).status, 429);
  EXPECT_EQ(server.total(), "0");
}

TEST_P(ServerHttp, UploadThatWouldOverflowIsRefused) {
  ServiceSettings settings = unlimitedSettings();
  settings.cap = std::numeric_limits<std::int64_t>::max();
  RunningServer server(db, settings);
  const std::string max = std::to_string(std::numeric_limits<std::int64_t>::max());
  ASSERT_EQ(server.get(uploadTarget(max)).body, max);
  const Reply overflow = server.get(uploadTarget("1"));
  EXPECT_GE(overflow.status, 400);
  EXPECT_LT(overflow.status, 500);
  EXPECT_EQ(server.total(), max);
  EXPECT_EQ(server.get(uploadTarget("0")).body, max);
}

TEST_P(ServerHttp, TotalSurvivesARestart) {
  { RunningServer server(db, unlimitedSettings()); server.get(uploadTarget("12")); }
  RunningServer again(db, unlimitedSettings());
  EXPECT_EQ(again.total(), "12");
}

TEST_P(ServerHttp, VersionPageAnswersTheConfiguredCode) {
  {
    RunningServer server(db, unlimitedSettings());
    const Reply reply = server.get("/DRV1verze.php");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "104");
  }
  ServiceSettings settings = unlimitedSettings();
  settings.latestVersion = 105;
  RunningServer server(db, settings);
  EXPECT_EQ(server.get("/DRV1verze.php").body, "105");
}

TEST_P(ServerHttp, StorePageNamesTheGameAndEscapesTheId) {
  RunningServer server(db, unlimitedSettings());
  const Reply plain = server.get("/store/apps/details?id=cz.dravenka.one");
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.contentType.rfind("text/html", 0), 0u);
  EXPECT_NE(plain.body.find("Dravenka 1"), std::string::npos);
  EXPECT_NE(plain.body.find("cz.dravenka.one"), std::string::npos);

  const Reply hostile = server.get("/store/apps/details?id=%3Cscript%3Ea%26%22");
  EXPECT_EQ(hostile.status, 200);
  EXPECT_EQ(hostile.body.find("<script>"), std::string::npos);
  EXPECT_NE(hostile.body.find("&lt;script&gt;a&amp;&quot;"), std::string::npos);
}

TEST_P(ServerHttp, WebPagesAreServed) {
  RunningServer server(db, unlimitedSettings());
  const Reply site = server.get("/web/");
  EXPECT_EQ(site.status, 200);
  EXPECT_EQ(site.contentType.rfind("text/html", 0), 0u);
  EXPECT_NE(site.body.find("video.html"), std::string::npos);
  const Reply video = server.get("/web/video.html");
  EXPECT_EQ(video.status, 200);
  EXPECT_NE(video.body.find("butcher"), std::string::npos);
  EXPECT_EQ(server.get("/web").status, 301);
  EXPECT_EQ(server.get("/nothing.php").status, 404);
}

TEST_P(ServerHttp, SharePageShowsThePostEscaped) {
  RunningServer server(db, unlimitedSettings());
  const Reply post = server.get(
      "/web/share?link=https%3A%2F%2Fshop.test%2Fd%3Fid%3Da%26b%22x&name=%3Cb%3EDravenka%201%3C%2Fb%3E"
      "&description=Tom%20%26%20%27Jerry%27%3Cscript%3E");
  EXPECT_EQ(post.status, 200);
  EXPECT_EQ(post.contentType.rfind("text/html", 0), 0u);
  EXPECT_NE(post.body.find("Share Dravenka 1"), std::string::npos);
  EXPECT_NE(post.body.find("<a href=\"https://shop.test/d?id=a&amp;b&quot;x\""), std::string::npos) << post.body;
  EXPECT_NE(post.body.find("&lt;b&gt;Dravenka 1&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(post.body.find("Tom &amp; &#39;Jerry&#39;&lt;script&gt;"), std::string::npos);
  EXPECT_EQ(post.body.find("<b>"), std::string::npos);
  EXPECT_EQ(post.body.find("<script>"), std::string::npos);

  // Anything but a web address stays text: clicked, it could run in this page.
  const std::vector<std::pair<std::string, std::string>> notWeb = {
      {"javascript%3Aalert(1)", "javascript:alert(1)"},
      {"data%3Atext%2Fhtml%2C%3Cscript%3E", "data:text/html,&lt;script&gt;"},
      {"%2F%2Fother.test%2F", "//other.test/"},
      {"ftp%3A%2F%2Ffiles.test", "ftp://files.test"},
      {"http%3Aother.test", "http:other.test"},
      {"%20https%3A%2F%2Fshop.test", " https://shop.test"},
  };
  for (const auto& [sent, shown] : notWeb) {
    SCOPED_TRACE(shown);
    const Reply reply = server.get("/web/share?link=" + sent);
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find(shown), std::string::npos) << reply.body;
    EXPECT_EQ(reply.body.find("href=\"" + shown), std::string::npos);
    EXPECT_EQ(reply.body.find("<script>"), std::string::npos);
  }

  // Every value may be missing; the page is still served.
  const Reply empty = server.get("/web/share");
  EXPECT_EQ(empty.status, 200);
  EXPECT_NE(empty.body.find("Share Dravenka 1"), std::string::npos);
  EXPECT_EQ(empty.body.find("href=\"http"), std::string::npos);
}

// Many clients at once: every increment lands, and each upload sees its own new total.
TEST_P(ServerHttp, ConcurrentUploadsLoseNothing) {
  RunningServer server(db, unlimitedSettings());
  constexpr int threads = 16;
  constexpr int uploadsPerThread = 20;
  std::atomic<long long> acceptedSum{0};
  std::atomic<int> failures{0};
  std::mutex totalsMutex;
  std::multiset<long long> answeredTotals;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < uploadsPerThread; ++i) {
        const int count = 1 + (t * 7 + i) % 50;
        const Reply reply = server.get(uploadTarget(std::to_string(count)));
        if (reply.status != 200) {
          ++failures;
          continue;
        }
        acceptedSum += count;
        std::lock_guard lock(totalsMutex);
        answeredTotals.insert(std::stoll(reply.body));
        if (i % 4 == 0 && server.get("/vrazdy.php").status != 200) ++failures;
      }
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(server.total(), std::to_string(acceptedSum.load()));
  ASSERT_EQ(answeredTotals.size(), static_cast<std::size_t>(threads * uploadsPerThread));
  // Counts are positive, so serialised uploads all answer different totals.
  EXPECT_EQ(std::set<long long>(answeredTotals.begin(), answeredTotals.end()).size(), answeredTotals.size());
  EXPECT_EQ(*answeredTotals.rbegin(), acceptedSum.load());
}

}  // namespace
}  // namespace dravenka::server::test
