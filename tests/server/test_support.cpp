#include "test_support.h"

#include "upload_check.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>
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

namespace {

sockaddr_in loopbackAddress(const std::string& address, int port) {
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_port = htons(static_cast<std::uint16_t>(port));
  if (inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr) != 1) throw std::invalid_argument(address);
  return socketAddress;
}

std::string headerValue(std::string_view head, std::string_view name) {
  std::string lowered(head);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string key = "\r\n" + std::string(name) + ":";
  const auto at = lowered.find(key);
  if (at == std::string::npos) return "";
  const auto start = head.find_first_not_of(' ', at + key.size());
  return std::string(head.substr(start, head.find("\r\n", start) - start));
}

// One whole response from the front of `received`, taken out of it; none while it is
// still incomplete.
std::optional<Reply> takeReply(std::string& received, bool head) {
  const auto headEnd = received.find("\r\n\r\n");
  if (headEnd == std::string::npos) return std::nullopt;
  const std::string_view headText(received.data(), headEnd + 2);
  const std::string length = headerValue(headText, "content-length");
  const std::size_t bodySize = head || length.empty() ? 0 : std::stoul(length);
  if (received.size() < headEnd + 4 + bodySize) return std::nullopt;
  Reply reply;
  reply.status = std::stoi(received.substr(received.find(' ') + 1, 3));
  reply.contentType = headerValue(headText, "content-type");
  reply.body = received.substr(headEnd + 4, bodySize);
  received.erase(0, headEnd + 4 + bodySize);
  return reply;
}

}  // namespace

RawClient::RawClient(const std::string& fromAddress, int port) {
  const sockaddr_in from = loopbackAddress(fromAddress, 0);
  const sockaddr_in to = loopbackAddress("127.0.0.1", port);
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ >= 0 && (::bind(fd_, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
                   connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)) {
    close(fd_);
    fd_ = -1;
  }
}

RawClient::~RawClient() {
  if (fd_ >= 0) close(fd_);
}

bool RawClient::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::vector<Reply> RawClient::replies(std::size_t count, std::chrono::milliseconds timeout, std::vector<bool> heads) {
  heads.resize(count, false);
  std::vector<Reply> got;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (got.size() < count) {
    if (auto reply = takeReply(received_, heads[got.size()])) {
      got.push_back(std::move(*reply));
      continue;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd_, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[4096];
    const ssize_t bytes = recv(fd_, buffer, sizeof buffer, 0);
    if (bytes <= 0) break;
    received_.append(buffer, static_cast<std::size_t>(bytes));
  }
  return got;
}

bool RawClient::closedByServer(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(std::max<long long>(0, left.count()))) <= 0) return false;
    char buffer[4096];
    const ssize_t bytes = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (bytes == 0 || (bytes < 0 && errno != EAGAIN && errno != EINTR)) return true;
  }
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
