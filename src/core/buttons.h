#pragma once

#include <string>

#include "core/game.h"
#include "platform/canvas.h"

namespace core {

using platform::Canvas;
using platform::Color;

// The eight black copies and the white one on top; leaves the colour white.
void draw_text_outline(Canvas& canvas, const std::string& text, double x, double y);
// A row label of the settings and statistics screens: x 192, left-aligned,
// vertically centred on y, fntMenu, white.
void drawColumnLabel(Canvas& canvas, const std::string& text, double y);
inline constexpr double kLabelColumnX = 192;
// The light double outline around something the finger can reach.
void drawTouchOutline(Canvas& canvas, const platform::Box& box);

// What a screen button is: its picture, its label (a message number, 0 for
// a picture-only button) and the label's font.
struct ButtonLook {
    const char* sprite;
    int label = 0;
    const char* font = "fntMenu";
};

// Shows its state in its frame (0 up, 1 down) and acts when the touch is
// lifted on it while it is down. A slide off puts it back up first.
class PlainButton : public GameObject {
    DRV_OBJECT(PlainButton, GameObject)
public:
    explicit PlainButton(ButtonLook look) : look_(look) {}
    void onCreate() override;
    void onPress() override;
    void onLeave() override;
    void onRelease() override;
    void onDraw(Canvas& canvas) override;
    Color labelColor() const { return labelColor_; }

protected:
    virtual void act() = 0;
    void setUp();
    void drawLabel(Canvas& canvas, const std::string& text);
    const ButtonLook& look() const { return look_; }

private:
    ButtonLook look_;
    Color labelColor_ = platform::kWhite;
};

// A button with a disabled frame 2 that its owner sets and clears.
class ThreeStateButton : public GameObject {
    DRV_OBJECT(ThreeStateButton, GameObject)
public:
    ThreeStateButton(const char* sprite, int initialFrame) : sprite_(sprite), initialFrame_(initialFrame) {}
    void onCreate() override;
    void onPress() override;
    void onLeave() override;
    void onRelease() override;

protected:
    virtual void act() = 0;

private:
    const char* sprite_;
    int initialFrame_;
};

// Shows its setting in its frame and flips it on press, writing it at once.
class Checkbox : public GameObject {
    DRV_OBJECT(Checkbox, GameObject)
public:
    Checkbox(int GameState::*setting, const char* key, int label) : setting_(setting), key_(key), label_(label) {}
    void onCreate() override;
    void onPress() override;
    void onDraw(Canvas& canvas) override;

private:
    int GameState::*setting_;
    const char* key_;
    int label_;
};

// The back arrow of the settings and statistics screens: back to the menu on
// its release or on the Back key's release; draws the divider at x 160.
class objSipkaZpet : public PlainButton {
    DRV_OBJECT(objSipkaZpet, PlainButton)
public:
    objSipkaZpet() : PlainButton({"sprSipkaZpet"}) {}
    void onBackRelease() override;
    void onDraw(Canvas& canvas) override;

protected:
    void act() override;
};

}  // namespace core
