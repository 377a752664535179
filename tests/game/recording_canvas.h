/*
 * Stands in for a real canvas in tests: a recorded draw call appends an entry to a public vector,
 * in call order, and a test reads the vectors once the drawing code has run. Nothing here empties
 * them, so a test that draws twice on one canvas has to clear them in between. Text measures are
 * fixed numbers, so a layout does not depend on a font.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/canvas.h"

namespace testing_support {

// Records what draw handlers draw, to check texts and outlines.
class RecordingCanvas : public platform::Canvas {
public:
    struct Text {
        double x, y;
        platform::Color color;
        std::string text;
    };
    struct Rect {
        double x1, y1, x2, y2;
        bool outline;
    };
    void drawText(double x, double y, std::string_view text) override {
        // The colour is read at the moment of the call, so a later colour change leaves this
        // record as it is.
        texts.push_back({x, y, color(), std::string(text)});
    }
    void drawRect(double x1, double y1, double x2, double y2, bool outline) override {
        rects.push_back({x1, y1, x2, y2, outline});
    }
    void drawSprite(const platform::Sprite& sprite, int frame, double x, double y, double, double) override {
        sprites.push_back({sprite.name, frame, x, y, false});
    }
    void drawShadow(const platform::Sprite& sprite, int frame, double x, double y, double) override {
        // Shares a list with drawSprite, so a test can still see which of the two was drawn first.
        sprites.push_back({sprite.name, frame, x, y, true});
    }
    void drawSpriteSliced(const platform::Sprite& sprite, int frame, const platform::Box& box, double) override {
        sliced.push_back({sprite.name, frame, box});
    }
    void drawTextWrapped(double x, double y, std::string_view text, double, double) override {
        wrappedTexts.push_back({x, y, color(), std::string(text)});
    }
    // Lines leave no trace; a test cannot check them with this canvas.
    void drawLine(double, double, double, double, double) override {}
    void drawCircle(double x, double y, double radius) override { circles.push_back({x, y, radius}); }
    // Counts bytes, not letters: "abc" is 30 wide, and "č" in UTF-8 is 20.
    double textWidth(const std::string&, std::string_view text) override { return 10.0 * text.size(); }
    double lineHeight(const std::string&) override { return 20; }
    struct SpriteDraw {
        std::string name;
        int frame;
        double x, y;
        bool shadow;
    };
    struct SlicedDraw {
        std::string name;
        int frame;
        platform::Box box;
    };
    std::vector<Text> texts;
    std::vector<Text> wrappedTexts;
    std::vector<SpriteDraw> sprites;
    std::vector<SlicedDraw> sliced;
    std::vector<Rect> rects;
    struct Circle {
        double x, y, radius;
    };
    std::vector<Circle> circles;
};

}  // namespace testing_support
