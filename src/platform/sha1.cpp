/*
 * Hashes a text with OpenSSL's one-call digest and spells out each byte as two digits.
 */
#include <openssl/evp.h>

#include <cstdio>

#include "platform/services.h"

namespace platform {

std::string sha1Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr);
    std::string hex;
    // Two digits and the terminating zero.
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

}  // namespace platform
