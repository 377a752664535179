// The browser build served under /play/, over loopback HTTP.

#include "test_support.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>

namespace dravenka::server::test {
namespace {

struct Answer {
  int status = -1;
  std::string body;
  httplib::Headers headers;
  std::string header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

// A GET as a browser sends it; the body comes as sent, never unpacked.
Answer get(int port, const std::string& target, const httplib::Headers& headers = {}) {
  httplib::Client client("127.0.0.1", port);
  client.set_url_encode(false);
  client.set_decompress(false);
  client.set_connection_timeout(std::chrono::seconds(3));
  client.set_read_timeout(std::chrono::seconds(5));
  const auto result = client.Get(target.c_str(), headers);
  if (!result) return {};
  return {result->status, result->body, result->headers};
}

class PlayFiles : public ::testing::Test {
 protected:
  PlayFiles() {
    std::filesystem::create_directories(play / "sub");
    put("index.html", "<!doctype html><title>Dravenka 1</title>");
    put("index.html.gz", "packed page");
    put("dravenka.js", "var Module;");
    put("dravenka.js.gz", "packed script");
    put("dravenka.wasm", std::string("\0asm\1\0\0\0", 8));
    put("dravenka.data", "assets");
    put("notes.txt", "not for browsers");
    put(".hidden.js", "hidden");
    put("sub/inner.js", "inner");
    std::ofstream(dir.path("upload_secret.txt")) << "Qzx7Wv";
  }

  void put(const std::string& name, const std::string& content) {
    std::ofstream(play / name, std::ios::binary) << content;
  }

  ServiceSettings settings() const {
    ServiceSettings s = unlimitedSettings();
    s.playDir = play;
    return s;
  }

  TempDir dir;
  std::filesystem::path play = dir.path("play");
  RunningServer server{dir.path("kills.sqlite"), settings()};
};

TEST_F(PlayFiles, EachFileComesWithItsTypeAndMustBeRevalidated) {
  struct Case {
    std::string target, body, type;
  };
  const std::vector<Case> cases = {
      {"/play/", "<!doctype html><title>Dravenka 1</title>", "text/html; charset=utf-8"},
      {"/play/index.html", "<!doctype html><title>Dravenka 1</title>", "text/html; charset=utf-8"},
      {"/play/dravenka.js", "var Module;", "text/javascript; charset=utf-8"},
      {"/play/dravenka.wasm", std::string("\0asm\1\0\0\0", 8), "application/wasm"},
      {"/play/dravenka.data", "assets", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const Answer answer = get(server.port(), c.target);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, c.body);
    EXPECT_EQ(answer.header("Content-Type"), c.type);
    EXPECT_EQ(answer.header("Cache-Control"), "no-cache");
    EXPECT_EQ(answer.header("Content-Encoding"), "");
    EXPECT_FALSE(answer.header("ETag").empty());
  }
}

TEST_F(PlayFiles, ABrowserThatTakesGzipGetsThePackedCopyAsItIs) {
  const httplib::Headers gzip = {{"Accept-Encoding", "gzip, deflate, br"}};
  const Answer script = get(server.port(), "/play/dravenka.js", gzip);
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.body, "packed script");
  EXPECT_EQ(script.header("Content-Encoding"), "gzip");
  EXPECT_EQ(script.header("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(script.header("Vary"), "Accept-Encoding");
  // Without a packed copy the file goes as it is, whatever the browser takes.
  const Answer data = get(server.port(), "/play/dravenka.data", {{"Accept-Encoding", "gzip"}});
  EXPECT_EQ(data.body, "assets");
  EXPECT_NE(data.header("Content-Encoding"), "gzip");
}

TEST_F(PlayFiles, AnUnchangedFileIsAnsweredNotModifiedAndARebuiltOneAfresh) {
  const std::string tag = get(server.port(), "/play/dravenka.js").header("ETag");
  const Answer again = get(server.port(), "/play/dravenka.js", {{"If-None-Match", tag}});
  EXPECT_EQ(again.status, 304);
  EXPECT_EQ(again.body, "");
  EXPECT_EQ(again.header("ETag"), tag);
  // The length of a 304 would be taken for that of the file the browser keeps.
  EXPECT_EQ(again.header("Content-Length"), "");
  put("dravenka.js", "var Module = {rebuilt: true};");
  const Answer rebuilt = get(server.port(), "/play/dravenka.js", {{"If-None-Match", tag}});
  EXPECT_EQ(rebuilt.status, 200);
  EXPECT_EQ(rebuilt.body, "var Module = {rebuilt: true};");
  EXPECT_NE(rebuilt.header("ETag"), tag);
}

TEST_F(PlayFiles, OnlyPlainNamesOfKnownTypesInTheFolderAreServed) {
  for (const std::string target :
       {"/play/notes.txt", "/play/.hidden.js", "/play/sub/inner.js", "/play/dravenka.js.gz", "/play/missing.js",
        "/play/../upload_secret.txt", "/play/%2e%2e/upload_secret.txt", "/play/..%2fupload_secret.txt",
        "/play/%2fetc%2fpasswd"}) {
    SCOPED_TRACE(target);
    const Answer answer = get(server.port(), target);
    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(answer.body.find("Qzx7Wv"), std::string::npos);
  }
}

TEST_F(PlayFiles, TheFolderWithoutItsSlashRedirectsToIt) {
  const Answer answer = get(server.port(), "/play");
  EXPECT_EQ(answer.status, 301);
  EXPECT_EQ(answer.header("Location"), "/play/");
}

}  // namespace
}  // namespace dravenka::server::test
