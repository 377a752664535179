#include "request_log.h"

#include <algorithm>
#include <ctime>

namespace dravenka::server {

namespace {

constexpr std::size_t maxLoggedChars = 300;

constexpr std::string_view hiddenMark = "[hidden]";

// What the client sent, made safe to log: the secret blanked first (so cutting the
// text short cannot leave a piece of it), then shortened and reduced to printable ASCII.
std::string clientText(std::string_view text, std::string_view secret) {
  std::string out(text);
  if (!secret.empty()) {
    for (auto at = out.find(secret); at != std::string::npos; at = out.find(secret, at + hiddenMark.size())) {
      out.replace(at, secret.size(), hiddenMark);
    }
  }
  const bool tooLong = out.size() > maxLoggedChars;
  out.resize(std::min(out.size(), maxLoggedChars));
  for (char& c : out) {
    if (c < 0x21 || c > 0x7e) c = '?';
  }
  if (tooLong) out += "...";
  return out;
}

// glibc's gmtime_r takes a process-wide lock; each thread formats a second only once.
std::string utcTimestamp(std::chrono::system_clock::time_point time) {
  thread_local std::time_t formattedSecond = -1;
  thread_local char text[32];
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  if (seconds != formattedSecond) {
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    formattedSecond = seconds;
  }
  return text;
}

}  // namespace

std::string formatLogLine(const LoggedRequest& request, std::string_view secret) {
  std::string line = utcTimestamp(request.time);
  line.append(" ").append(clientText(request.clientAddress, secret));
  line.append(" ").append(clientText(request.method, secret));
  line.append(" ").append(clientText(request.target, secret));
  line.append(" ").append(std::to_string(request.status));
  return line;
}

std::string formatNoteLine(std::chrono::system_clock::time_point time, std::string_view text) {
  std::string line = utcTimestamp(time);
  line.append(" ").append(text);
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return line;
}

}  // namespace dravenka::server
