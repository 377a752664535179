#include "test_support.h"

#include "upload_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace dravenka::server::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dravenka-server-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

Reply fetch(int port, const std::string& target, const std::string& method) {
  httplib::Client client("127.0.0.1", port);
  client.set_url_encode(false);
  client.set_connection_timeout(std::chrono::seconds(3));
  client.set_read_timeout(std::chrono::seconds(5));
  client.set_write_timeout(std::chrono::seconds(5));
  const auto result = method == "HEAD" ? client.Head(target.c_str()) : client.Get(target.c_str());
  if (!result) return {};
  return {result->status, result->body, result->get_header_value("Content-Type")};
}

std::string uploadTarget(const std::string& count, const std::string& secret) {
  return "/vrazdy.php?vrazd=" + count + "&hash=" + uploadDigest(count, secret);
}

RunningServer::RunningServer(const std::filesystem::path& db, ServiceSettings settings)
    : server_(db.string(), std::move(settings), nullptr), port_(server_.bind("127.0.0.1", 0)) {
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
  thread_ = std::thread([this] { server_.run(); });
}

RunningServer::~RunningServer() {
  server_.stop();
  thread_.join();
}

ServiceSettings unlimitedSettings() {
  ServiceSettings settings;
  settings.secret = testSecret;
  settings.burst = 1000000;
  return settings;
}

}  // namespace dravenka::server::test
