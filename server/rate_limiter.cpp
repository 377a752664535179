#include "rate_limiter.h"

#include <algorithm>

namespace dravenka::server {

namespace {

// Buckets that have refilled completely are dropped now and then: a full bucket is the
// same as no bucket. Sweeping when the map has doubled keeps the cost per call constant.
constexpr std::size_t firstSweepAt = 1024;

}  // namespace

RateLimiter::RateLimiter(int burst, double tokensPerSecond)
    : burst_(burst), tokensPerSecond_(tokensPerSecond), nextSweepAt_(firstSweepAt) {}

double RateLimiter::refilled(const Bucket& bucket, Clock::time_point now) const {
  const double elapsed = std::chrono::duration<double>(now - bucket.updated).count();
  return std::min(burst_, bucket.tokens + std::max(0.0, elapsed) * tokensPerSecond_);
}

void RateLimiter::forgetFullBuckets(Clock::time_point now) {
  std::erase_if(buckets_, [&](const auto& entry) { return refilled(entry.second, now) >= burst_; });
}

bool RateLimiter::allow(const std::string& client, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (buckets_.size() >= nextSweepAt_) {
    forgetFullBuckets(now);
    nextSweepAt_ = std::max(firstSweepAt, 2 * buckets_.size());
  }
  auto [it, inserted] = buckets_.try_emplace(client, Bucket{burst_, now});
  Bucket& bucket = it->second;
  bucket.tokens = refilled(bucket, now);
  bucket.updated = std::max(bucket.updated, now);
  if (bucket.tokens < 1.0) return false;
  bucket.tokens -= 1.0;
  return true;
}

std::size_t RateLimiter::trackedClients() const {
  std::lock_guard lock(mutex_);
  return buckets_.size();
}

}  // namespace dravenka::server
