#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace dravenka::server {

struct LoggedRequest {
  std::chrono::system_clock::time_point time;
  std::string_view clientAddress;
  std::string_view method;
  std::string_view target;  // path and query exactly as the client sent them
  int status;
};

// One log line (no newline): UTC time, client address, method, target, status.
// Control and non-ASCII bytes become '?', an overlong target is cut short, and any
// occurrence of the secret is blanked, so a line is always one line and never holds it.
std::string formatLogLine(const LoggedRequest& request, std::string_view secret);

// One log line (no newline) of what the server itself has to say: UTC time and the
// text, its line breaks and other control bytes made spaces.
std::string formatNoteLine(std::chrono::system_clock::time_point time, std::string_view text);

}  // namespace dravenka::server
