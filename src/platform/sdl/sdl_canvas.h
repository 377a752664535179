#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <filesystem>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/canvas.h"
#include "platform/sdl/picture_cache.h"

namespace platform {

// Draws with an SDL renderer whose logical size is 960 x 540. Pictures and
// text are rasterised at `pixelScale` (real pixels per logical pixel) so they
// stay sharp in any window size. Used by the window and, on a software
// renderer, by the headless platform. With `picturesAhead` the pictures are
// rasterised before they are needed (see PictureCache). It measures text and
// rasterises without a renderer; it draws once one is attached.
class SdlCanvas final : public Canvas {
public:
    SdlCanvas(SDL_Renderer* renderer, SpriteLibrary& sprites, std::filesystem::path fontsDir,
              const std::vector<FontSpec>& fonts, bool picturesAhead);
    void attach(SDL_Renderer* renderer);
    ~SdlCanvas() override;
    SdlCanvas(const SdlCanvas&) = delete;
    SdlCanvas& operator=(const SdlCanvas&) = delete;

    void setPixelScale(double scale);
    void setOffset(double dx, double dy) { offsetX_ = dx; offsetY_ = dy; }
    const PictureCache& pictures() const { return pictures_; }

    void expect(const std::vector<const Sprite*>& nearestFirst) override { pictures_.expect(nearestFirst); }
    void beginFrame(const std::vector<PictureRef>& drawn) override;

    void drawSprite(const Sprite& sprite, int frame, double x, double y, double angle, double alpha) override;
    void drawShadow(const Sprite& sprite, int frame, double x, double y, double alpha) override;
    void drawSpriteSliced(const Sprite& sprite, int frame, const Box& box, double border) override;
    void drawText(double x, double y, std::string_view text) override;
    void drawTextWrapped(double x, double y, std::string_view text, double separation, double width) override;
    void drawLine(double x1, double y1, double x2, double y2, double width) override;
    void drawRect(double x1, double y1, double x2, double y2, bool outline) override;
    void drawCircle(double x, double y, double radius) override;
    double textWidth(const std::string& font, std::string_view text) override;
    double lineHeight(const std::string& font) override;

private:
    struct FontPair {
        FontSpec spec;
        TTF_Font* metrics = nullptr;  // at logical size, for layout that must not depend on the window
        TTF_Font* render = nullptr;   // at logical size times renderScale, opened when first needed
        double renderScale = 0;
    };
    struct TextTexture {
        SDL_Texture* texture;
        int w, h;
        double scale;  // real pixels per logical pixel it was rendered at
    };

    FontPair& fontPair(const std::string& name);
    TTF_Font* openFont(const FontSpec& spec, int size);
    TTF_Font* renderFont(FontPair& font);
    void closeRenderFont(FontPair& font);
    TextTexture renderText(FontPair& font, const std::string& text);
    bool mayRenderAgain() const;
    void copySprite(const Sprite& sprite, SDL_Texture* texture, double x, double y, double angle);
    const TextTexture& textTexture(FontPair& font, const std::string& text);
    void fillPolygon(const std::vector<SDL_FPoint>& points);
    void clearTexts();
    void primeRenderer();
    SDL_Color sdlColor() const;

    SDL_Renderer* renderer_ = nullptr;
    PictureCache pictures_;
    std::filesystem::path fontsDir_;
    std::map<std::string, FontPair> fonts_;
    double scale_ = 1;
    bool scaleChanged_ = false;  // since the last frame began
    long framesBegun_ = 0;
    // The font files' bytes, read once: fonts are opened again at each new scale.
    std::map<std::string, std::vector<unsigned char>> fontFiles_;
    // Until then a frame may render again texts drawn at an older scale;
    // later ones are drawn scaled for now.
    Uint64 textDeadline_ = 0;
    double offsetX_ = 0, offsetY_ = 0;
    // Recently drawn texts, so labels drawn every frame are rendered once.
    // After the scale changes they are rendered again a few a frame, not all
    // in the frame of the change.
    std::list<std::string> textOrder_;
    std::unordered_map<std::string, std::pair<TextTexture, std::list<std::string>::iterator>> texts_;
};

}  // namespace platform
