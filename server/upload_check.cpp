/*
 * Turns a raw upload query into either an accepted count or a refusal with an HTTP status.
 * checkUpload splits the query, checks the form of the count and hash, applies the cap and
 * computes the digest last, so a malformed query costs no hashing and the first failed check names
 * the reason. The digest is taken over the count's text as sent, not over the parsed number. The
 * fields are views into the caller's query, which must outlive them.
 */
#include "upload_check.h"

#include "sha1.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace dravenka::server {

namespace {

constexpr std::size_t digestLength = 40;

struct KeyValue {
  std::string_view key;
  std::string_view value;
};

// Splits at the first '=' only, so "hash=a=b" has the value "a=b". A piece without '=' fails,
// including the empty one left by "&&" or a trailing '&'.
std::optional<KeyValue> splitPair(std::string_view pair) {
  const auto equals = pair.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return KeyValue{pair.substr(0, equals), pair.substr(equals + 1)};
}

bool isHexDigest(std::string_view text) {
  return text.size() == digestLength && std::all_of(text.begin(), text.end(), [](char c) {
           return std::isxdigit(static_cast<unsigned char>(c)) != 0;
         });
}

Refusal badRequest(std::string reason) { return {400, std::move(reason)}; }

}  // namespace

std::optional<UploadFields> parseUploadQuery(std::string_view query) {
  std::optional<std::string_view> count;
  std::optional<std::string_view> hash;
  while (true) {
    const auto amp = query.find('&');
    // On the last pair amp is npos, and substr then takes the rest of the query.
    const auto pair = splitPair(query.substr(0, amp));
    if (!pair) return std::nullopt;
    std::optional<std::string_view>* slot = nullptr;
    if (pair->key == "vrazd") slot = &count;
    if (pair->key == "hash") slot = &hash;
    // A null slot means an unknown key, a filled one a repeated key.
    if (slot == nullptr || slot->has_value()) return std::nullopt;
    *slot = pair->value;
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  // An empty value counts as present here; the later form checks refuse it.
  if (!count || !hash) return std::nullopt;
  return UploadFields{*count, *hash};
}

std::optional<std::int64_t> parseCanonicalCount(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Only digits get this far, so what fails here is overflow, such as 9223372036854775808.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string uploadDigest(std::string_view count, std::string_view secret) {
  std::string text;
  text.reserve(count.size() + secret.size());
  text.append(count).append(secret);
  return sha1Hex(text);
}

bool digestMatches(std::string_view supplied, std::string_view expected) {
  // Both lengths must be 40 before the comparison below, which reads that many bytes from each.
  if (!isHexDigest(supplied) || expected.size() != digestLength) return false;
  std::string lowered(supplied);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  // Constant time, so a forger learns nothing from how fast a wrong digest is refused.
  return CRYPTO_memcmp(lowered.data(), expected.data(), digestLength) == 0;
}

UploadCheck checkUpload(std::string_view query, std::string_view secret, std::int64_t cap) {
  const auto fields = parseUploadQuery(query);
  if (!fields) return {0, badRequest("expected exactly vrazd=N&hash=H")};
  const auto count = parseCanonicalCount(fields->count);
  if (!count) return {0, badRequest("vrazd must be a plain decimal number")};
  if (!isHexDigest(fields->hash)) return {0, badRequest("hash must be 40 hexadecimal digits")};
  // A count equal to the cap still passes.
  if (*count > cap) return {0, badRequest("vrazd is over the limit for one upload")};
  if (!digestMatches(fields->hash, uploadDigest(fields->count, secret))) {
    return {0, Refusal{403, "hash does not match"}};
  }
  return {*count, std::nullopt};
}

}  // namespace dravenka::server
