#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravenka::server {

// Why an upload was turned away: the HTTP status and a short reason for the body.
struct Refusal {
  int status;
  std::string reason;
};

// The outcome of checking an upload query: either an accepted count or a refusal.
struct UploadCheck {
  std::int64_t count = 0;
  std::optional<Refusal> refusal;
};

// The two raw values of an upload query, taken exactly as sent (no percent-decoding).
struct UploadFields {
  std::string_view count;
  std::string_view hash;
};

// Splits a raw query into exactly the keys "vrazd" and "hash", each once, in either
// order, and nothing else. Key names are case-sensitive.
std::optional<UploadFields> parseUploadQuery(std::string_view query);

// Reads a count written the way the game writes it: digits only, no sign, no leading
// zeros ("0" itself is fine), and small enough for a signed 64-bit number.
std::optional<std::int64_t> parseCanonicalCount(std::string_view text);

// The digest the game sends for `count`: SHA-1 of the count's digits followed directly
// by the secret, as 40 lowercase hexadecimal digits.
std::string uploadDigest(std::string_view count, std::string_view secret);

// True when `supplied` is 40 hexadecimal digits naming the same digest as `expected`
// (lowercase). Letter case of the supplied digits does not matter; the comparison
// takes the same time wherever the first difference lies.
bool digestMatches(std::string_view supplied, std::string_view expected);

// Checks a whole upload query against the secret and the per-upload cap.
UploadCheck checkUpload(std::string_view query, std::string_view secret, std::int64_t cap);

}  // namespace dravenka::server
