#pragma once

#include <string>
#include <string_view>

namespace dravenka::server {

// Lowercase hexadecimal SHA-1 of the bytes of `text` (40 characters).
std::string sha1Hex(std::string_view text);

}  // namespace dravenka::server
