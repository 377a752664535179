// Reading and verifying the upload query.

#include "sha1.h"
#include "upload_check.h"

#include <gtest/gtest.h>

#include <limits>

namespace dravenka::server {
namespace {

TEST(Sha1, KnownDigests) {
  EXPECT_EQ(sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

// The digests are written out as literals because the other tests call uploadDigest for their own
// input: a changed order or an added separator would still pass there and fails only here.
TEST(UploadDigest, IsTheCountFollowedDirectlyByTheSecret) {
  EXPECT_EQ(uploadDigest("3", "Qzx7Wv"), "fe44729dc8e014dc0d27f5bae47af89745075b86");
  EXPECT_EQ(uploadDigest("0", "Qzx7Wv"), "34dcb0ce30d0697e18b86f861dc6320e90f3199d");
}

TEST(CanonicalCount, AcceptsOnlyPlainDecimals) {
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(parseCanonicalCount("0"), 0);
  EXPECT_EQ(parseCanonicalCount("7"), 7);
  EXPECT_EQ(parseCanonicalCount("1000"), 1000);
  // The largest 64-bit value, 2^63 - 1, is still accepted, while the list below refuses the same
  // number plus one, so overflow has to be a refusal and not a wrapped count.
  EXPECT_EQ(parseCanonicalCount("9223372036854775807"), max);
  // Each value has a single spelling: "1" passes, but "01", "+1" and "1.0" do not. The lone digit
  // before the two overflowing numbers is a full-width one, several bytes in UTF-8 and not an
  // ASCII digit.
  for (const char* bad : {"", "00", "01", "-1", "-0", "+1", " 1", "1 ", "1.0", "1e3", "0x10", "12a", "１",
                          "9223372036854775808", "99999999999999999999999"}) {
    EXPECT_FALSE(parseCanonicalCount(bad)) << '"' << bad << '"';
  }
}

TEST(UploadQuery, NeedsExactlyTheTwoKeysOnce) {
  const auto both = parseUploadQuery("vrazd=3&hash=abc");
  // ASSERT ends the test here, so the lines below never dereference an empty result.
  ASSERT_TRUE(both);
  EXPECT_EQ(both->count, "3");
  // Parsing leaves both values as text and does not judge them: "abc" passes though it is far
  // shorter than a 40-digit digest.
  EXPECT_EQ(both->hash, "abc");
  const auto swapped = parseUploadQuery("hash=abc&vrazd=3");
  ASSERT_TRUE(swapped);
  EXPECT_EQ(swapped->count, "3");
  EXPECT_EQ(swapped->hash, "abc");
  // Key names are case-sensitive, a repeated key is refused even with an equal value, and a stray
  // "&" at either end counts as an error.
  for (const char* bad : {"", "vrazd=3", "hash=abc", "VRAZD=3&hash=abc", "vrazd=3&Hash=abc", "vrazd=3&vrazd=3&hash=abc",
                          "vrazd=3&hash=abc&hash=abc", "vrazd=3&hash=abc&x=1", "vrazd=3&hash=abc&", "&vrazd=3&hash=abc",
                          "vrazd=3&hash", "vrazd3&hash=abc", "vrazd=3;hash=abc"}) {
    EXPECT_FALSE(parseUploadQuery(bad)) << '"' << bad << '"';
  }
}

TEST(DigestMatch, IgnoresLetterCaseButNothingElse) {
  const std::string expected = uploadDigest("3", "Qzx7Wv");
  std::string upper = expected;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  EXPECT_TRUE(digestMatches(expected, expected));
  EXPECT_TRUE(digestMatches(upper, expected));
  std::string lastDiffers = expected;
  // Changes just the last digit, whatever it was, so a comparison that stops early is caught.
  lastDiffers.back() = lastDiffers.back() == '0' ? '1' : '0';
  EXPECT_FALSE(digestMatches(lastDiffers, expected));
  // Lengths of 39 and 41: a match on the common prefix is not enough.
  EXPECT_FALSE(digestMatches(expected.substr(0, 39), expected));
  EXPECT_FALSE(digestMatches(expected + "0", expected));
  // A character that lowercases onto a hex digit is still not a hex digit.
  std::string nonHex = expected;
  nonHex[0] = 'g';
  EXPECT_FALSE(digestMatches(nonHex, expected));
}

TEST(CheckUpload, StatusesAndTheCap) {
  // Signs the count with the same secret it is checked against, which leaves the cap as the only
  // ground for refusal.
  const auto check = [](const std::string& count, std::int64_t cap) {
    return checkUpload("vrazd=" + count + "&hash=" + uploadDigest(count, "Qzx7Wv"), "Qzx7Wv", cap);
  };
  // The cap is inclusive: 10 of 10 passes, 11 is refused.
  const UploadCheck atCap = check("10", 10);
  EXPECT_FALSE(atCap.refusal);
  EXPECT_EQ(atCap.count, 10);
  const UploadCheck overCap = check("11", 10);
  ASSERT_TRUE(overCap.refusal);
  EXPECT_EQ(overCap.refusal->status, 400);
  const UploadCheck zeroCap = check("0", 0);
  EXPECT_FALSE(zeroCap.refusal);

  // Well formed and under the cap, but signed with another secret: 403, where malformed or
  // excessive input gives 400.
  const UploadCheck forged = checkUpload("vrazd=3&hash=" + uploadDigest("3", "other"), "Qzx7Wv", 10);
  ASSERT_TRUE(forged.refusal);
  EXPECT_EQ(forged.refusal->status, 403);
  const UploadCheck malformed = checkUpload("vrazd=3", "Qzx7Wv", 10);
  ASSERT_TRUE(malformed.refusal);
  EXPECT_EQ(malformed.refusal->status, 400);
}

}  // namespace
}  // namespace dravenka::server
