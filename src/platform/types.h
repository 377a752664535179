#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Dialog and request ids. Real ids are positive and never reused in a
// process; the default-constructed Id is "none" and equals no real id.
class Id {
public:
    constexpr Id() = default;
    static Id next();
    constexpr bool isNone() const { return value_ == 0; }
    constexpr std::uint64_t value() const { return value_; }
    friend constexpr bool operator==(Id, Id) = default;
    std::string str() const { return isNone() ? "none" : std::to_string(value_); }

private:
    constexpr explicit Id(std::uint64_t v) : value_(v) {}
    std::uint64_t value_ = 0;
};

struct Color {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
    friend constexpr bool operator==(Color, Color) = default;
};
inline constexpr Color kWhite{255, 255, 255, 255};
inline constexpr Color kBlack{0, 0, 0, 255};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

struct Point {
    double x = 0, y = 0;
};

struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
};

// Distance between the outlines of two boxes: 0 when they touch or overlap.
double boxDistance(const Box& a, const Box& b);

inline constexpr int kScreenWidth = 960;
inline constexpr int kScreenHeight = 540;

}  // namespace platform
