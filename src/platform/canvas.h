#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace platform {

// A sprite: numbered frames, one SVG file each, and an origin that the
// sprite's position refers to.
struct Sprite {
    std::string name;
    std::vector<std::filesystem::path> frames;
    double width = 0, height = 0;
    double originX = 0, originY = 0;
};

// Finds sprites in assets/svg as <name>_<frame>.svg. Backgrounds (names
// starting with "bg") have their origin top left, every other sprite in its
// centre, unless set otherwise.
class SpriteLibrary {
public:
    explicit SpriteLibrary(std::filesystem::path svgDir) : dir_(std::move(svgDir)) {}
    // Throws AssetError when the sprite has no frame or a frame is unreadable.
    const Sprite& get(const std::string& name);
    void setOrigin(const std::string& name, double x, double y);
    // Every sprite in the folder, backgrounds first, each in name order.
    std::vector<std::string> names() const;

private:
    std::filesystem::path dir_;
    std::map<std::string, std::unique_ptr<Sprite>> sprites_;
    std::map<std::string, std::pair<double, double>> origins_;
};

// A missing or unreadable asset; the program ends with its message.
struct AssetError {
    std::string message;
};

// One frame of a sprite, as a frame draws it.
struct PictureRef {
    const Sprite* sprite;
    int frame;
};

struct FontSpec {
    std::string name;
    std::string file;  // in assets/fonts
    int size;
};

// The drawing state and operations that draw handlers use, in logical
// 960 x 540 coordinates. Colour, font and alignment stay set until changed.
class Canvas {
public:
    virtual ~Canvas() = default;
    void setColor(Color c) { color_ = c; }
    Color color() const { return color_; }
    void setFont(const std::string& font) { font_ = font; }
    const std::string& font() const { return font_; }
    void setAlign(HAlign h, VAlign v) { halign_ = h; valign_ = v; }
    HAlign halign() const { return halign_; }
    VAlign valign() const { return valign_; }

    virtual void drawSprite(const Sprite& sprite, int frame, double x, double y, double angle = 0,
                            double alpha = 1) = 0;
    // The frame's shape in black at `alpha`: a shadow.
    virtual void drawShadow(const Sprite& sprite, int frame, double x, double y, double alpha) = 0;
    // The frame stretched over `box` with its `border` pixels at each edge kept
    // at their size, so outlines and corners stay as drawn at any box size.
    virtual void drawSpriteSliced(const Sprite& sprite, int frame, const Box& box, double border) = 0;
    virtual void drawText(double x, double y, std::string_view text) = 0;
    // Wrapped at `width` pixels (breaking at spaces), lines `separation` apart.
    virtual void drawTextWrapped(double x, double y, std::string_view text, double separation,
                                 double width) = 0;
    virtual void drawLine(double x1, double y1, double x2, double y2, double width) = 0;
    virtual void drawRect(double x1, double y1, double x2, double y2, bool outline) = 0;
    virtual void drawCircle(double x, double y, double radius) = 0;

    // When a scene is about to be entered, and once it is: the sprites that
    // it and the scenes one exit away show, nearest first, so that a canvas
    // that rasterises pictures ahead of time can start on them.
    virtual void expect(const std::vector<const Sprite*>& /*nearestFirst*/) {}
    // Before a frame is drawn: the pictures that it draws, so that those not
    // made yet are made together rather than one after another.
    virtual void beginFrame(const std::vector<PictureRef>& /*drawn*/) {}

    virtual double textWidth(const std::string& font, std::string_view text) = 0;
    virtual double lineHeight(const std::string& font) = 0;
    // Lines of `text` wrapped at `width` in `font`.
    std::vector<std::string> wrap(const std::string& font, std::string_view text, double width);

private:
    Color color_ = kWhite;
    std::string font_;
    HAlign halign_ = HAlign::Left;
    VAlign valign_ = VAlign::Top;
};

}  // namespace platform
