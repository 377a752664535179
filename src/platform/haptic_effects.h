#pragma once

namespace platform {

// The six haptic effects the game plays, by their catalogue numbers, with a
// strength (0..1) and a length that fit their roles.
struct HapticEffect {
    int number;
    double strength;
    int milliseconds;
};

inline constexpr HapticEffect kHapticEffects[] = {
    {3, 0.35, 40},    // light confirmation
    {15, 0.55, 120},  // combination or hand-over: a firm click
    {21, 0.8, 220},   // failure or blunt violence: a hard buzz
    {79, 1.0, 1500},  // nuclear blast: long and full
    {89, 1.0, 350},   // shotgun blast: a heavy kick
    {113, 0.6, 900},  // arrest: a long insistent pulse
};

inline const HapticEffect* findHapticEffect(int number) {
    for (const auto& e : kHapticEffects)
        if (e.number == number) return &e;
    return nullptr;
}

}  // namespace platform
