#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace dravenka::server {

// A token bucket per client: each client may make `burst` requests at once, and the
// bucket refills at `tokensPerSecond`. Safe to call from many threads.
class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  RateLimiter(int burst, double tokensPerSecond);

  // Takes one token from the client's bucket; false when the bucket is empty.
  bool allow(const std::string& client, Clock::time_point now = Clock::now());

  // How many clients are being tracked (buckets that are not yet full again).
  std::size_t trackedClients() const;

 private:
  struct Bucket {
    double tokens;
    Clock::time_point updated;
  };

  double refilled(const Bucket& bucket, Clock::time_point now) const;
  void forgetFullBuckets(Clock::time_point now);

  const double burst_;
  const double tokensPerSecond_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  std::size_t nextSweepAt_;
};

}  // namespace dravenka::server
