#pragma once

#include <cmath>
#include <cstdint>

#include "platform/haptic_effects.h"

namespace platform {

// Stands in for vibration where there is no motor: the whole picture shakes
// for the effect's length, harder for a stronger effect.
class PictureShake {
public:
    void start(const HapticEffect& effect, std::uint64_t nowMs) {
        endMs_ = nowMs + static_cast<std::uint64_t>(effect.milliseconds);
        strength_ = 2 + 6 * effect.strength;
    }
    void stop() { endMs_ = 0; }
    // Offset of the picture at `nowMs`, in logical pixels.
    void offset(std::uint64_t nowMs, double& dx, double& dy) const {
        dx = dy = 0;
        if (nowMs >= endMs_) return;
        double t = static_cast<double>(nowMs) / 16.0;
        dx = strength_ * std::sin(t * 2.3);
        dy = strength_ * std::cos(t * 3.1) * 0.6;
    }

private:
    std::uint64_t endMs_ = 0;
    double strength_ = 0;
};

}  // namespace platform
