// Database URIs as they may be shown: with their password hidden.

#include "database_uri.h"

#include <gtest/gtest.h>

namespace dravenka::server {
namespace {

TEST(DatabaseUri, PasswordIsHiddenWhereverTheUriHoldsIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"postgresql://kills:s3cret@db.test:5433/total", "postgresql://kills:[hidden]@db.test:5433/total"},
      {"postgres://kills:s3cret@db.test/total", "postgres://kills:[hidden]@db.test/total"},
      {"postgresql://kills:p%40ss:w@db.test/total", "postgresql://kills:[hidden]@db.test/total"},
      {"postgresql://kills@db.test/total?password=s3cret&sslmode=require",
       "postgresql://kills@db.test/total?password=[hidden]&sslmode=require"},
      {"postgresql:///total?host=/run/pg&pass%77ord=s3cret", "postgresql:///total?host=/run/pg&pass%77ord=[hidden]"},
      {"postgresql://a:b@h/d?password=c", "postgresql://a:[hidden]@h/d?password=[hidden]"},
      // An '@' past the first '/' is not the end of a user part.
      {"postgresql://db.test/total?application_name=a:b@c", "postgresql://db.test/total?application_name=a:b@c"},
      {"postgresql://kills@db.test/total", "postgresql://kills@db.test/total"},
      {"/var/tmp/kills:s3cret@x.sqlite", "/var/tmp/kills:s3cret@x.sqlite"},
  };
  for (const auto& [uri, shown] : cases) EXPECT_EQ(withoutPassword(uri), shown) << uri;
}

TEST(DatabaseUri, PasswordIsHiddenInMessagesAsWrittenAndAsDecoded) {
  const std::string uri = "postgresql://kills:p%41ss%zz@db.test/total";
  EXPECT_EQ(hidingPasswordOf(uri, "invalid percent-encoded token: \"p%41ss%zz\""),
            "invalid percent-encoded token: \"[hidden]\"");
  EXPECT_EQ(hidingPasswordOf("postgresql://kills:p%41ss@db.test/t", "for pAss and p%41ss"),
            "for [hidden] and [hidden]");
  EXPECT_EQ(hidingPasswordOf(uri, "end of string in " + uri),
            "end of string in postgresql://kills:[hidden]@db.test/total");
  EXPECT_EQ(hidingPasswordOf("postgresql://kills@db.test/total", "nothing to hide"), "nothing to hide");
}

}  // namespace
}  // namespace dravenka::server
