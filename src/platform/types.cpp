/*
 * Numbers ids and measures gaps between boxes.
 */
#include "platform/types.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace platform {

Id Id::next() {
    static std::atomic<std::uint64_t> counter{0};
    // Incremented first, so ids start at 1 and 0 stays "none".
    return Id(++counter);
}

double boxDistance(const Box& a, const Box& b) {
    // At most one difference is positive; overlap gives 0.
    double dx = std::max({0.0, a.left - b.right, b.left - a.right});
    double dy = std::max({0.0, a.top - b.bottom, b.top - a.bottom});
    return std::hypot(dx, dy);
}

}  // namespace platform
