// How the server treats connections: slow and greedy clients, keep-alive, pipelining,
// and requests it cannot take.

#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace dravenka::server::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string totalRequest = "GET /vrazdy.php HTTP/1.1\r\nHost: t\r\n\r\n";

// Every case runs on both stores: an SQLite file and a PostgreSQL database.
class ServerConnections : public ::testing::TestWithParam<Backend> {
 protected:
  TestDatabase database{GetParam()};
  const std::string& db = database.uri();
};

INSTANTIATE_TEST_SUITE_P(Backends, ServerConnections, bothBackends, backendName);

// One address opens far more connections than it may hold and trickles a request on
// each, a byte at a time, never finishing it. Another address is still answered at
// once; the extra connections are closed at once; the held ones are cut when their
// request's time is up, although bytes keep coming; then the address may connect again.
TEST_P(ServerConnections, SlowClientsFromOneAddressDoNotStopAnother) {
  ServiceSettings settings = unlimitedSettings();
  settings.http.connectionsPerAddress = 32;
  settings.http.requestTimeout = 1s;
  RunningServer server(db, settings);

  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 200; ++i) {
    slow.push_back(std::make_unique<RawClient>("127.0.0.3", server.port()));
    ASSERT_TRUE(slow.back()->connected()) << i;
    slow.back()->send("GET /vrazdy.php HTTP/1.1\r\nX-Slow: ");
  }
  const auto held = [&] {
    std::vector<RawClient*> open;
    for (auto& client : slow) {
      if (!client->closedByServer(0ms)) open.push_back(client.get());
    }
    return open;
  };
  std::this_thread::sleep_for(300ms);
  std::vector<RawClient*> open = held();
  EXPECT_EQ(open.size(), 32u);

  const auto asked = Clock::now();
  RawClient other("127.0.0.2", server.port());
  ASSERT_TRUE(other.send(totalRequest));
  const std::vector<Reply> answer = other.replies(1, 1s);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0].status, 200);
  EXPECT_EQ(answer[0].body, "0");
  EXPECT_LT(Clock::now() - asked, 1s);

  const auto cutBy = Clock::now() + 3s;
  while (!open.empty() && Clock::now() < cutBy) {
    for (RawClient* client : open) client->send("a");
    std::this_thread::sleep_for(100ms);
    open = held();
  }
  EXPECT_TRUE(open.empty()) << open.size() << " slow requests still open";

  RawClient again("127.0.0.3", server.port());
  ASSERT_TRUE(again.send(totalRequest));
  const std::vector<Reply> later = again.replies(1, 1s);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].status, 200);
}

// One connection carries any number of requests, and requests sent together are
// answered in order; a HEAD gets the headers only, so the next reply follows at once.
TEST_P(ServerConnections, KeepAliveAndPipelinedRequestsAreAnsweredInOrder) {
  RunningServer server(db, unlimitedSettings());
  RawClient client("127.0.0.1", server.port());
  for (int i = 1; i <= 30; ++i) {
    ASSERT_TRUE(client.send("GET " + uploadTarget("1") + " HTTP/1.1\r\nHost: t\r\n\r\n"));
    const std::vector<Reply> reply = client.replies(1, 2s);
    ASSERT_EQ(reply.size(), 1u) << i;
    EXPECT_EQ(reply[0].body, std::to_string(i));
  }

  ASSERT_TRUE(client.send("HEAD /vrazdy.php HTTP/1.1\r\nHost: t\r\n\r\n" + totalRequest +
                          "GET " + uploadTarget("2") + " HTTP/1.1\r\nHost: t\r\n\r\n" +
                          "GET /DRV1verze.php HTTP/1.1\r\nHost: t\r\n\r\n"));
  const std::vector<Reply> replies = client.replies(4, 2s, {true, false, false, false});
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0].status, 200);
  EXPECT_EQ(replies[0].body, "");
  EXPECT_EQ(replies[1].body, "30");
  EXPECT_EQ(replies[2].body, "32");
  EXPECT_EQ(replies[3].body, "104");
  EXPECT_FALSE(client.closedByServer(0ms));
}

// Requests the server cannot take are refused with a reason, change nothing, and end
// the connection when what follows them on it cannot be trusted.
TEST_P(ServerConnections, RequestsItCannotTakeAreRefused) {
  RunningServer server(db, unlimitedSettings());
  struct Case {
    const char* what;
    std::string request;
    int status;
    bool closes;
  };
  const std::vector<Case> cases = {
      {"not HTTP", "HELLO\r\n\r\n", 400, true},
      {"bad header line", "GET /vrazdy.php HTTP/1.1\r\nno colon here\r\n\r\n", 400, true},
      {"body too large", "GET /vrazdy.php HTTP/1.1\r\nContent-Length: 9000\r\n\r\n", 413, true},
      {"header too large", "GET /vrazdy.php HTTP/1.1\r\nX-Big: " + std::string(17 * 1024, 'x') + "\r\n\r\n", 431,
       true},
      {"upload by POST", "POST " + uploadTarget("3") + " HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 404, false},
      {"upload closing the connection", "GET " + uploadTarget("0") + " HTTP/1.0\r\n\r\n", 200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawClient client("127.0.0.1", server.port());
    ASSERT_TRUE(client.send(c.request));
    const std::vector<Reply> reply = client.replies(1, 2s);
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0].status, c.status);
    EXPECT_FALSE(reply[0].body.empty());
    EXPECT_EQ(client.closedByServer(c.closes ? 2s : 200ms), c.closes);
    EXPECT_EQ(server.total(), "0");
  }
}

}  // namespace
}  // namespace dravenka::server::test
