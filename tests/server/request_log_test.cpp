// The one-line request log.

#include "request_log.h"

#include <gtest/gtest.h>

namespace dravenka::server {
namespace {

LoggedRequest at(std::string_view target, int status = 200) {
  // 2024-05-01T12:34:56Z
  return {std::chrono::system_clock::from_time_t(1714566896), "127.0.0.1", "GET", target, status};
}

TEST(RequestLog, TimeAddressMethodTargetStatus) {
  EXPECT_EQ(formatLogLine(at("/vrazdy.php?vrazd=3&hash=ab", 403), "Qzx7Wv"),
            "2024-05-01T12:34:56Z 127.0.0.1 GET /vrazdy.php?vrazd=3&hash=ab 403");
}

TEST(RequestLog, ClientBytesCannotBreakTheLine) {
  const std::string line = formatLogLine(at("/a\nb\r c\x01\xc3\xa9"), "Qzx7Wv");
  EXPECT_EQ(line, "2024-05-01T12:34:56Z 127.0.0.1 GET /a?b??c??? 200");
}

TEST(RequestLog, SecretIsHiddenWhereverTheClientPutsIt) {
  const std::string secret = "Qzx7Wv";
  EXPECT_EQ(formatLogLine(at("/?Qzx7WvQzx7Wv&x=Qzx7Wv"), secret).find(secret), std::string::npos);
  // A secret that appears in the mark itself must not make the blanking loop forever.
  EXPECT_EQ(formatLogLine(at("/?hidden"), "hidden").find("=hidden"), std::string::npos);
}

TEST(RequestLog, LongTargetIsCutWithoutLeavingPartOfTheSecret) {
  const std::string secret = "Qzx7Wv";
  const std::string target = "/" + std::string(296, 'a') + secret + std::string(1000, 'b');
  const std::string line = formatLogLine(at(target), secret);
  EXPECT_LT(line.size(), 400u);
  EXPECT_EQ(line.find("Qzx"), std::string::npos) << line;
  EXPECT_NE(line.find("..."), std::string::npos);
}

}  // namespace
}  // namespace dravenka::server
