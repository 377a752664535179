/*
 * Draws shared labels and outlines and runs the screen buttons, whose `frame` is both their
 * picture and their press state. A press sets the frame, sliding off resets it, and a release
 * calls act() only if the frame still says down, so leaving cancels a touch. Checkbox differs: it
 * changes and stores its setting on the press itself.
 */
#include "core/buttons.h"

namespace core {

// Font and alignment are not set here, so the caller must choose them first. White comes last to
// cover the black copies.
void draw_text_outline(Canvas& canvas, const std::string& text, double x, double y) {
    static constexpr int kOffsets[8][2] = {{1, 1}, {-1, -1}, {0, 1}, {1, 0}, {0, -1}, {-1, 0}, {-1, 1}, {1, -1}};
    canvas.setColor(platform::kBlack);
    for (const auto& o : kOffsets) canvas.drawText(x + o[0], y + o[1], text);
    canvas.setColor(platform::kWhite);
    canvas.drawText(x, y, text);
}

void drawColumnLabel(Canvas& canvas, const std::string& text, double y) {
    canvas.setFont("fntMenu");
    canvas.setColor(platform::kWhite);
    canvas.setAlign(platform::HAlign::Left, platform::VAlign::Middle);
    canvas.drawText(kLabelColumnX, y, text);
}

void drawTouchOutline(Canvas& canvas, const platform::Box& b) {
    canvas.setColor({255, 240, 150, 200});
    // A box from 10 to 20 gets rectangles from 7 to 23 and from 9 to 21.
    canvas.drawRect(b.left - 3, b.top - 3, b.right + 3, b.bottom + 3, true);
    canvas.drawRect(b.left - 1, b.top - 1, b.right + 1, b.bottom + 1, true);
}

void PlainButton::setUp() {
    frame = 0;
    labelColor_ = platform::kWhite;
}

void PlainButton::onCreate() {
    setSprite(look_.sprite);
    setUp();
}

void PlainButton::onPress() {
    frame = 1;
    labelColor_ = platform::kBlack;
}

void PlainButton::onLeave() { setUp(); }

void PlainButton::onRelease() {
    // The frame is left as it is here, so the button still looks pressed when act() runs.
    if (frame != 0) act();
}

void PlainButton::drawLabel(Canvas& canvas, const std::string& text) {
    canvas.setFont(look_.font);
    canvas.setColor(labelColor_);
    canvas.setAlign(platform::HAlign::Center, platform::VAlign::Middle);
    canvas.drawText(x, y, text);
}

void PlainButton::onDraw(Canvas& canvas) {
    Object::onDraw(canvas);
    if (look_.label) drawLabel(canvas, game().getText(look_.label));
}

void ThreeStateButton::onCreate() {
    setSprite(sprite_);
    frame = initialFrame_;
}

void ThreeStateButton::onPress() {
    // Only frame 0 can go down, so a button at frame 2 ignores press, leave and release alike.
    if (frame == 0) frame = 1;
}

void ThreeStateButton::onLeave() {
    if (frame == 1) frame = 0;
}

void ThreeStateButton::onRelease() {
    if (frame == 1) act();
}

void Checkbox::onCreate() {
    setSprite("sprCheckbox");
    // The setting's value, 0 or 1, serves directly as the frame.
    frame = game().state.*setting_;
}

void Checkbox::onPress() {
    int& value = game().state.*setting_;
    value = value ? 0 : 1;
    frame = value;
    game().settings.writeSetting(key_, value);
}

void Checkbox::onDraw(Canvas& canvas) {
    Object::onDraw(canvas);
    drawColumnLabel(canvas, game().getText(label_), y);
}

void objSipkaZpet::act() { runtime().goTo(core::scene::roomMenu); }

// The Back key involves no touch, so the frame is not tested.
void objSipkaZpet::onBackRelease() { runtime().goTo(core::scene::roomMenu); }

void objSipkaZpet::onDraw(Canvas& canvas) {
    Object::onDraw(canvas);
    canvas.setColor(platform::kWhite);
    canvas.drawRect(160 - 1.5, 0, 160 + 1.5, platform::kScreenHeight, false);
}

}  // namespace core
