// The per-client token bucket, driven with explicit times.

#include "rate_limiter.h"

#include <gtest/gtest.h>

namespace dravenka::server {
namespace {

using namespace std::chrono_literals;
using Clock = RateLimiter::Clock;

int allowedInARow(RateLimiter& limiter, const std::string& client, Clock::time_point now) {
  int allowed = 0;
  while (allowed < 1000 && limiter.allow(client, now)) ++allowed;
  return allowed;
}

TEST(RateLimiter, BurstThenOneTokenPerInterval) {
  RateLimiter limiter(5, 1.0);
  const auto start = Clock::now();
  EXPECT_EQ(allowedInARow(limiter, "a", start), 5);
  EXPECT_FALSE(limiter.allow("a", start + 999ms));
  EXPECT_TRUE(limiter.allow("a", start + 1000ms));
  EXPECT_FALSE(limiter.allow("a", start + 1500ms));
  EXPECT_TRUE(limiter.allow("a", start + 2000ms));
}

TEST(RateLimiter, LongIdleRefillsOnlyUpToTheBurst) {
  RateLimiter limiter(3, 2.0);
  const auto start = Clock::now();
  EXPECT_EQ(allowedInARow(limiter, "a", start), 3);
  EXPECT_EQ(allowedInARow(limiter, "a", start + 1h), 3);
}

TEST(RateLimiter, ClientsHaveTheirOwnBuckets) {
  RateLimiter limiter(2, 1.0);
  const auto now = Clock::now();
  EXPECT_EQ(allowedInARow(limiter, "10.0.0.1", now), 2);
  EXPECT_EQ(allowedInARow(limiter, "10.0.0.2", now), 2);
  EXPECT_FALSE(limiter.allow("10.0.0.1", now));
}

TEST(RateLimiter, SlowAndZeroRates) {
  const auto start = Clock::now();
  RateLimiter slow(1, 0.5);
  EXPECT_TRUE(slow.allow("a", start));
  EXPECT_FALSE(slow.allow("a", start + 1900ms));
  EXPECT_TRUE(slow.allow("a", start + 2000ms));

  RateLimiter never(2, 0.0);
  EXPECT_EQ(allowedInARow(never, "a", start), 2);
  EXPECT_FALSE(never.allow("a", start + 24h));
}

TEST(RateLimiter, ClockGoingBackwardsGivesNoTokens) {
  RateLimiter limiter(1, 1.0);
  const auto start = Clock::now();
  EXPECT_TRUE(limiter.allow("a", start + 10s));
  EXPECT_FALSE(limiter.allow("a", start));
  EXPECT_FALSE(limiter.allow("a", start + 10500ms));
  EXPECT_TRUE(limiter.allow("a", start + 11s));
}

TEST(RateLimiter, ForgetsClientsWhoseBucketsRefilled) {
  RateLimiter limiter(1, 1.0);
  const auto start = Clock::now();
  // A stream of new clients, 100 a second, each refilled one second after its request.
  for (int i = 0; i < 100000; ++i) limiter.allow("client" + std::to_string(i), start + i * 10ms);
  EXPECT_LT(limiter.trackedClients(), 2000u);
  // A client that was forgotten starts again with a full bucket, as it would have anyway;
  // one still tracked keeps its empty bucket.
  const auto end = start + 100000 * 10ms;
  EXPECT_TRUE(limiter.allow("client0", end));
  EXPECT_FALSE(limiter.allow("client99999", end));
}

}  // namespace
}  // namespace dravenka::server
