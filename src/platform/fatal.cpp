/*
 * Flushes stdout before writing the message, because abort need not flush buffered output and
 * earlier lines could be lost.
 */
#include "platform/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void fatal(const std::string& what) {
    std::fflush(stdout);
    std::fprintf(stderr, "dravenka: fatal: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace platform
