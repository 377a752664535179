// The command line and the secret file.

#include "server_options.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace dravenka::server {
namespace {

ParsedOptions parse(std::vector<std::string> args) {
  ServerOptions defaults;
  defaults.secretFile = "/etc/secret";
  return parseOptions(args, defaults);
}

TEST(ServerOptions, DefaultsStandWithoutFlags) {
  const ParsedOptions parsed = parse({});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->db, "dravenka.sqlite");
  EXPECT_EQ(parsed.options->address, "127.0.0.1");
  EXPECT_EQ(parsed.options->secretFile, "/etc/secret");
  EXPECT_EQ(parsed.options->cap, buildSettings::uploadCap);  // the game sends no more in one upload
  EXPECT_EQ(parsed.options->burst, 5);
  EXPECT_EQ(parsed.options->rate, 1.0);
  EXPECT_EQ(parsed.options->latestVersion, 104);
  EXPECT_EQ(parsed.options->databaseConnections, 4);
  EXPECT_FALSE(parsed.options->help);
}

TEST(ServerOptions, BothFlagFormsAreRead) {
  const ParsedOptions parsed = parse({"--db", "k.sqlite", "--port=0", "--address", "0.0.0.0", "--secret-file=s.txt",
                                      "--cap", "9223372036854775807", "--burst=2", "--rate", "0.25",
                                      "--latest-version", "105", "--play-dir=web/play", "--db-connections=7",
                                      "--help"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  const ServerOptions& o = *parsed.options;
  EXPECT_EQ(o.db, "k.sqlite");
  EXPECT_EQ(o.port, 0);
  EXPECT_EQ(o.address, "0.0.0.0");
  EXPECT_EQ(o.secretFile, "s.txt");
  EXPECT_EQ(o.cap, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(o.burst, 2);
  EXPECT_EQ(o.rate, 0.25);
  EXPECT_EQ(o.latestVersion, 105);
  EXPECT_EQ(o.playDir, "web/play");
  EXPECT_EQ(o.databaseConnections, 7);
  EXPECT_TRUE(o.help);
}

TEST(ServerOptions, MistakesAreReported) {
  const std::vector<std::vector<std::string>> mistakes = {
      {"--verbose"},         {"-p", "80"},           {"8765"},           {"--port"},
      {"--port", "65536"},   {"--port", "-1"},       {"--port", "80x"},  {"--burst", "0"},
      {"--rate", "-1"},      {"--rate", "nan"},      {"--rate", "inf"},  {"--cap", "-1"},
      {"--cap", "9223372036854775808"}, {"--secret-file="}, {"--db", ""}, {"--latest-version", "1.5"},
      {"--PORT", "80"},      {"--play-dir", ""}, {"--db-connections", "0"}, {"--db-connections", "101"},
  };
  for (const auto& args : mistakes) {
    const ParsedOptions parsed = parse(args);
    EXPECT_FALSE(parsed.options) << args.front() << (args.size() > 1 ? " " + args[1] : "");
    EXPECT_FALSE(parsed.error.empty());
  }
}

TEST(ServerOptions, HelpNamesEveryFlagWithItsDefault) {
  ServerOptions defaults;
  defaults.secretFile = "/build/upload_secret.txt";
  defaults.playDir = "/build-web/play";
  const std::string help = flagHelp(defaults);
  for (const char* expected : {"--db", "--port", "--address", "--secret-file", "--cap", "--burst", "--rate",
                               "--latest-version", "--play-dir", "--help", "/build/upload_secret.txt", "8765", "104",
                               "/build-web/play"}) {
    EXPECT_NE(help.find(expected), std::string::npos) << expected;
  }
}

TEST(ServerOptions, MistakesNeverEchoADatabasePassword) {
  const std::vector<std::vector<std::string>> mistakes = {
      {"postgresql://kills:Xq9s3cret@db.test/total"},
      {"--dbs=postgresql://kills:Xq9s3cret@db.test/total"},
      {"--dbs", "postgresql://kills:Xq9s3cret@db.test/total"},
  };
  for (const auto& args : mistakes) {
    const ParsedOptions parsed = parse(args);
    ASSERT_FALSE(parsed.options) << args.front();
    EXPECT_EQ(parsed.error.find("Xq9s3cret"), std::string::npos) << parsed.error;
  }
}

TEST(ServerOptions, HelpNeverShowsADatabasePassword) {
  ServerOptions defaults;
  defaults.db = "postgresql://kills:Xq9s3cret@db.test/total";
  const std::string help = flagHelp(defaults);
  EXPECT_EQ(help.find("Xq9s3cret"), std::string::npos) << help;
  EXPECT_NE(help.find("postgresql://kills:[hidden]@db.test/total"), std::string::npos) << help;
}

TEST(SecretFile, TrimmedTextOrAnErrorThatDoesNotShowIt) {
  test::TempDir dir;
  const auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir.path(name), std::ios::binary) << text;
    return dir.path(name).string();
  };
  std::string error;
  EXPECT_EQ(loadSecret(write("s.txt", "  Qzx7Wv\r\n"), error), "Qzx7Wv");
  EXPECT_EQ(loadSecret(write("inner.txt", "ab cd\n"), error), "ab cd");

  error.clear();
  EXPECT_EQ(loadSecret(write("blank.txt", " \n\t"), error), "");
  EXPECT_NE(error.find("empty"), std::string::npos);
  error.clear();
  EXPECT_EQ(loadSecret(dir.path("absent.txt").string(), error), "");
  EXPECT_NE(error.find("absent.txt"), std::string::npos);
}

}  // namespace
}  // namespace dravenka::server
