#include <sha1.h>

#include <cstdint>

#include "platform/services.h"

namespace platform {

// libmd, built for the browser from Debian's source.
std::string sha1Hex(const std::string& text) {
    char hex[SHA1_DIGEST_STRING_LENGTH];
    SHA1Data(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), hex);
    return hex;
}

}  // namespace platform
