/*
 * Draws sprites, text and shapes in logical coordinates through an SDL renderer, adding the shake
 * offset to every draw as it goes out. Each font is held at two sizes: one at logical size for
 * measuring, one at window scale for drawing. Rendered texts are kept as white textures in a
 * least-recently-used cache and tinted when drawn. After a scale change, old textures are
 * stretched to the right size and replaced within a small time budget that beginFrame sets. A
 * renderer must be attached before any drawing, while measuring works without one.
 */
#include "platform/sdl/sdl_canvas.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace platform {

namespace {
constexpr size_t kTextCacheSize = 400;
// Texts drawn at an older scale are rendered again for this long a frame.
constexpr double kTextRenderMsPerFrame = 2;
}  // namespace

// Opens the logical-size font of every spec at once, so a missing font file throws AssetError here
// and not in the middle of a frame. The renderer may be null; attach then supplies it later.
SdlCanvas::SdlCanvas(SDL_Renderer* renderer, SpriteLibrary& sprites, std::filesystem::path fontsDir,
                     const std::vector<FontSpec>& fonts, bool picturesAhead)
    : pictures_(sprites, picturesAhead), fontsDir_(std::move(fontsDir)) {
    if (!TTF_WasInit()) TTF_Init();
    for (const FontSpec& spec : fonts) {
        FontPair pair{spec};
        pair.metrics = openFont(spec, spec.size);
        fonts_[spec.name] = pair;
    }
    if (renderer) attach(renderer);
}

// SDL_ttf reads glyphs from the memory in fontFiles_ for as long as a font is open, so those bytes
// must neither change nor go away before the font is closed. Specs that name the same file share
// one copy.
TTF_Font* SdlCanvas::openFont(const FontSpec& spec, int size) {
    auto file = fontsDir_ / spec.file;
    auto [bytes, added] = fontFiles_.try_emplace(spec.file);
    if (added) {
        // Opened at the end, so that tellg gives the file's size.
        std::ifstream in(file, std::ios::binary | std::ios::ate);
        auto size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
        bytes->second.resize(static_cast<size_t>(std::max<std::streamoff>(size, 0)));
        in.seekg(0);
        // A failed read leaves an empty entry behind, so later calls for this file throw without
        // reading the disk again.
        if (!in.read(reinterpret_cast<char*>(bytes->second.data()), size)) bytes->second.clear();
    }
    const auto& data = bytes->second;
    SDL_RWops* rw = data.empty() ? nullptr : SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
    // The 1 hands rw to SDL_ttf, which frees it along with the font.
    TTF_Font* font = rw ? TTF_OpenFontRW(rw, 1, size) : nullptr;
    if (!font) throw AssetError{"missing or unreadable font: " + file.string()};
    return font;
}

// At the logical size the metrics font draws too.
TTF_Font* SdlCanvas::renderFont(FontPair& font) {
    if (font.renderScale != scale_) {
        closeRenderFont(font);
        // Size 20 at scale 1.5 opens a font of size 30. At scale 1.01 it rounds back to 20, and
        // the metrics font serves.
        int size = static_cast<int>(std::lround(font.spec.size * scale_));
        if (size != font.spec.size) font.render = openFont(font.spec, size);
        // Set only after openFont has succeeded: if that throws, renderScale stays 0 and the next
        // call tries again.
        font.renderScale = scale_;
    }
    return font.render ? font.render : font.metrics;
}

void SdlCanvas::closeRenderFont(FontPair& font) {
    if (font.render) TTF_CloseFont(font.render);
    font.render = nullptr;
    // No valid scale is 0, so renderFont will open the font anew.
    font.renderScale = 0;
}

void SdlCanvas::attach(SDL_Renderer* renderer) {
    renderer_ = renderer;
    // SDL's default for fills ignores alpha; blending lets translucent colours, and the invisible
    // draws of primeRenderer, work.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    pictures_.attach(renderer);
}

// The renderer is not owned here. Destroying it also frees its textures, so the canvas has to go
// first.
SdlCanvas::~SdlCanvas() {
    clearTexts();
    for (auto& [name, pair] : fonts_) {
        closeRenderFont(pair);
        TTF_CloseFont(pair.metrics);
    }
}

void SdlCanvas::clearTexts() {
    for (auto& [key, entry] : texts_) SDL_DestroyTexture(entry.first.texture);
    texts_.clear();
    textOrder_.clear();
}

// Cheap to call every frame, as an unchanged scale returns early. Fonts and texts are not touched
// here: each carries the scale it was made at and is compared with scale_ when next used.
void SdlCanvas::setPixelScale(double scale) {
    // Sizes are divided by the scale, so it must stay above zero.
    if (scale <= 0) scale = 1;
    if (std::abs(scale - scale_) < 1e-6) return;
    scale_ = scale;
    scaleChanged_ = true;
    pictures_.setScale(scale_);
}

// A software GL (llvmpipe) compiles each drawing state the first time it is
// used, for milliseconds each. The second frame has the states that the game
// uses (fills, shapes, pictures at their size, scaled and turned) compiled
// with invisible draws, rather than the frame of the first dialog or of the
// first resize; not the first frame, which should show as soon as it can.
void SdlCanvas::primeRenderer() {
    SDL_Color none{0, 0, 0, 0};
    SDL_SetRenderDrawColor(renderer_, none.r, none.g, none.b, none.a);
    SDL_FRect pixel{0, 0, 1, 1};
    SDL_RenderFillRectF(renderer_, &pixel);
    SDL_Vertex triangle[3] = {{{0, 0}, none, {0, 0}}, {{1, 0}, none, {0, 0}}, {{0, 1}, none, {0, 0}}};
    SDL_RenderGeometry(renderer_, nullptr, triangle, 3, nullptr, 0);
    constexpr int kSide = 4;
    SDL_Texture* clear = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, kSide, kSide);
    if (clear) {
        Uint32 pixels[kSide * kSide] = {};
        SDL_UpdateTexture(clear, nullptr, pixels, kSide * 4);
        SDL_SetTextureBlendMode(clear, SDL_BLENDMODE_BLEND);
        SDL_SetTextureAlphaMod(clear, 0);
        // Four texels cover four real pixels: at scale 2 the side is 2 logical units. The first
        // copy is thus unscaled, and the next two are stretched.
        float side = static_cast<float>(kSide / scale_);
        SDL_FRect asIs{0, 0, side, side}, scaled{0, 0, 3 * side, 3 * side};
        SDL_RenderCopyF(renderer_, clear, nullptr, &asIs);
        SDL_RenderCopyF(renderer_, clear, nullptr, &scaled);
        SDL_RenderCopyExF(renderer_, clear, nullptr, &scaled, 30, nullptr, SDL_FLIP_NONE);
        // SDL queues draws; flushing runs them in this frame, while the texture still exists.
        SDL_RenderFlush(renderer_);
        SDL_DestroyTexture(clear);
    }
}

void SdlCanvas::beginFrame(const std::vector<PictureRef>& drawn) {
    if (++framesBegun_ == 2) primeRenderer();
    pictures_.beginFrame(drawn);
    // The frame of a scale change has the most to do already: it draws its
    // texts scaled.
    Uint64 now = SDL_GetPerformanceCounter();
    // The budget in counter ticks: at 10,000,000 ticks a second, 2 ms are 20,000.
    auto budget = static_cast<Uint64>(kTextRenderMsPerFrame * static_cast<double>(SDL_GetPerformanceFrequency()) / 1000);
    // A deadline of now has already passed for mayRenderAgain, which turns renewal off for this
    // frame. The next frame gets the full budget.
    textDeadline_ = scaleChanged_ ? now : now + budget;
    scaleChanged_ = false;
}

// Asked before each render, so the last one may run past the deadline.
bool SdlCanvas::mayRenderAgain() const { return SDL_GetPerformanceCounter() < textDeadline_; }

SdlCanvas::FontPair& SdlCanvas::fontPair(const std::string& name) {
    auto it = fonts_.find(name);
    if (it == fonts_.end()) throw AssetError{"unknown font: " + name};
    return it->second;
}

SDL_Color SdlCanvas::sdlColor() const {
    Color c = color();
    return {c.r, c.g, c.b, c.a};
}

void SdlCanvas::copySprite(const Sprite& sprite, SDL_Texture* texture, double x, double y, double angle) {
    // The sprite's origin lands on (x, y): with origin (10, 5), a draw at (100, 50) starts at (90,
    // 45). The size is logical, whatever the texture's resolution.
    SDL_FRect dest{static_cast<float>(x - sprite.originX + offsetX_), static_cast<float>(y - sprite.originY + offsetY_),
                   static_cast<float>(sprite.width), static_cast<float>(sprite.height)};
    SDL_FPoint centre{static_cast<float>(sprite.originX), static_cast<float>(sprite.originY)};
    // SDL turns clockwise, so the minus sign makes positive angles counter-clockwise. The turn is
    // about the origin, which therefore stays in place.
    SDL_RenderCopyExF(renderer_, texture, nullptr, &dest, -angle, &centre, SDL_FLIP_NONE);
}

void SdlCanvas::drawSprite(const Sprite& sprite, int frame, double x, double y, double angle, double alpha) {
    SDL_Texture* texture = pictures_.texture(sprite, frame);
    // A texture keeps its modulation between draws; white undoes the black that drawShadow may
    // have left.
    SDL_SetTextureColorMod(texture, 255, 255, 255);
    // Clamped because a value outside 0 to 255 does not fit a Uint8. An alpha of 0.5 gives 127.
    SDL_SetTextureAlphaMod(texture, static_cast<Uint8>(std::clamp(alpha, 0.0, 1.0) * 255));
    copySprite(sprite, texture, x, y, angle);
}

void SdlCanvas::drawShadow(const Sprite& sprite, int frame, double x, double y, double alpha) {
    SDL_Texture* texture = pictures_.texture(sprite, frame);
    SDL_SetTextureColorMod(texture, 0, 0, 0);  // colour modulation multiplies: every colour turns black
    SDL_SetTextureAlphaMod(texture, static_cast<Uint8>(std::clamp(alpha, 0.0, 1.0) * 255));
    copySprite(sprite, texture, x, y, 0);
}

// Cuts the picture into nine parts: the corners keep their size, the edges stretch along one axis
// and the middle along both.
void SdlCanvas::drawSpriteSliced(const Sprite& sprite, int frame, const Box& box, double border) {
    SDL_Texture* texture = pictures_.texture(sprite, frame);
    SDL_SetTextureColorMod(texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture, 255);
    // The texture may have more pixels than the sprite has logical units. With a border of 10 on a
    // sprite 100 wide and a texture 200 wide, the cut is at pixel 20.
    int tw = 0, th = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
    // Column and row edges in texture pixels and on the screen.
    int bx = static_cast<int>(std::lround(border * tw / sprite.width));
    int by = static_cast<int>(std::lround(border * th / sprite.height));
    const int srcX[4] = {0, bx, tw - bx, tw}, srcY[4] = {0, by, th - by, th};
    const double dstX[4] = {box.left, box.left + border, box.right - border, box.right};
    const double dstY[4] = {box.top, box.top + border, box.bottom - border, box.bottom};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            SDL_Rect src{srcX[column], srcY[row], srcX[column + 1] - srcX[column], srcY[row + 1] - srcY[row]};
            SDL_FRect dest{static_cast<float>(dstX[column] + offsetX_), static_cast<float>(dstY[row] + offsetY_),
                           static_cast<float>(dstX[column + 1] - dstX[column]),
                           static_cast<float>(dstY[row + 1] - dstY[row])};
            // A box narrower than two borders gives the middle a negative width: 15 wide with a
            // border of 10 makes it -5. Such parts are skipped.
            if (src.w > 0 && src.h > 0 && dest.w > 0 && dest.h > 0) SDL_RenderCopyF(renderer_, texture, &src, &dest);
        }
}

// Finds or renders the texture of a text. The reference holds until the entry is evicted by a
// later call, so use it before asking for another text.
const SdlCanvas::TextTexture& SdlCanvas::textTexture(FontPair& font, const std::string& text) {
    // The separator keeps font "a" with text "bc" apart from font "ab" with text "c". Colour is
    // not in the key, as it is applied when drawing.
    std::string key = font.spec.name + '\x1f' + text;
    if (auto it = texts_.find(key); it != texts_.end()) {
        // Moves the entry to the front as the most recent; splice keeps the stored iterator valid.
        textOrder_.splice(textOrder_.begin(), textOrder_, it->second.second);
        TextTexture& kept = it->second.first;
        if (kept.scale != scale_ && mayRenderAgain()) {
            // If rendering fails, the old texture stays in use.
            if (TextTexture sharp = renderText(font, text); sharp.texture) {
                SDL_DestroyTexture(kept.texture);
                kept = sharp;
            }
        }
        return kept;
    }
    if (texts_.size() >= kTextCacheSize) {
        auto& oldest = texts_.at(textOrder_.back());
        SDL_DestroyTexture(oldest.first.texture);
        // The key is read from the list, so the list entry must be removed last.
        texts_.erase(textOrder_.back());
        textOrder_.pop_back();
    }
    textOrder_.push_front(key);
    // A new text is rendered whatever the budget, having no older texture to stretch. A failed one
    // is kept with a null texture and tried again only after a scale change or eviction.
    return texts_.emplace(key, std::make_pair(renderText(font, text), textOrder_.begin())).first->second.first;
}

SdlCanvas::TextTexture SdlCanvas::renderText(FontPair& font, const std::string& text) {
    TextTexture rendered{nullptr, 0, 0, scale_};
    // White, because colour modulation multiplies: drawText can then tint it to any colour.
    SDL_Surface* surface = TTF_RenderUTF8_Blended(renderFont(font), text.c_str(), SDL_Color{255, 255, 255, 255});
    if (surface) {
        rendered = {SDL_CreateTextureFromSurface(renderer_, surface), surface->w, surface->h, scale_};
        SDL_FreeSurface(surface);
    }
    return rendered;
}

void SdlCanvas::drawText(double x, double y, std::string_view text) {
    if (text.empty()) return;
    FontPair& font = fontPair(this->font());
    const TextTexture& t = textTexture(font, std::string(text));
    if (!t.texture) return;
    // Divided by the scale of the texture, not the current one: 60 pixels rendered at scale 2 stay
    // 30 units wide after the window has grown.
    double w = t.w / t.scale, h = t.h / t.scale;
    double left = halign() == HAlign::Left ? x : halign() == HAlign::Center ? x - w / 2 : x - w;
    double top = valign() == VAlign::Top ? y : valign() == VAlign::Middle ? y - h / 2 : y - h;
    SDL_Color c = sdlColor();
    SDL_SetTextureColorMod(t.texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(t.texture, c.a);
    SDL_FRect dest{static_cast<float>(left + offsetX_), static_cast<float>(top + offsetY_), static_cast<float>(w),
                   static_cast<float>(h)};
    SDL_RenderCopyF(renderer_, t.texture, nullptr, &dest);
}

void SdlCanvas::drawTextWrapped(double x, double y, std::string_view text, double separation, double width) {
    std::vector<std::string> lines = wrap(font(), text, width);
    // Three lines at separation 20 with a line height of 24 are 64 high; centred on y = 100 they
    // start at 68.
    double total = lines.empty() ? 0 : (lines.size() - 1) * separation + lineHeight(font());
    double top = valign() == VAlign::Top ? y : valign() == VAlign::Middle ? y - total / 2 : y - total;
    VAlign saved = valign();
    // The block is already placed, so drawText must not shift each line again by the vertical
    // alignment.
    setAlign(halign(), VAlign::Top);
    for (const auto& line : lines) {
        drawText(x, top, line);
        // Also advances past an empty line, for which drawText draws nothing.
        top += separation;
    }
    setAlign(halign(), saved);
}

// Fills a fan of triangles around the first point, which suits convex outlines such as those of
// drawLine and drawCircle. Four points give the triangles 0-1-2 and 0-2-3. The offset is added
// here, so callers pass points without it.
void SdlCanvas::fillPolygon(const std::vector<SDL_FPoint>& points) {
    if (points.size() < 3) return;
    SDL_Color c = sdlColor();
    std::vector<SDL_Vertex> vertices;
    for (const auto& p : points)
        vertices.push_back({{static_cast<float>(p.x + offsetX_), static_cast<float>(p.y + offsetY_)}, c, {0, 0}});
    std::vector<int> indices;
    for (int i = 1; i + 1 < static_cast<int>(points.size()); ++i) indices.insert(indices.end(), {0, i, i + 1});
    SDL_RenderGeometry(renderer_, nullptr, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                       static_cast<int>(indices.size()));
}

void SdlCanvas::drawLine(double x1, double y1, double x2, double y2, double width) {
    double dx = x2 - x1, dy = y2 - y1;
    double length = std::hypot(dx, dy);
    // Without a direction the division below would be by zero.
    if (length == 0) return;
    // Half the width at right angles to the line: from (0, 0) to (10, 0) with width 4 this is (0,
    // 2).
    double nx = -dy / length * width / 2, ny = dx / length * width / 2;
    auto p = [](double a, double b) { return SDL_FPoint{static_cast<float>(a), static_cast<float>(b)}; };
    fillPolygon({p(x1 + nx, y1 + ny), p(x2 + nx, y2 + ny), p(x2 - nx, y2 - ny), p(x1 - nx, y1 - ny)});
}

void SdlCanvas::drawRect(double x1, double y1, double x2, double y2, bool outline) {
    SDL_Color c = sdlColor();
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    if (!outline) {
        SDL_FRect r{static_cast<float>(x1 + offsetX_), static_cast<float>(y1 + offsetY_), static_cast<float>(x2 - x1),
                    static_cast<float>(y2 - y1)};
        SDL_RenderFillRectF(renderer_, &r);
        return;
    }
    // The outline is four filled bars, 2 units thick and inside the rectangle. They go through the
    // filled branch, which adds the offset once.
    constexpr double t = 2;
    drawRect(x1, y1, x2, y1 + t, false);
    drawRect(x1, y2 - t, x2, y2, false);
    drawRect(x1, y1, x1 + t, y2, false);
    drawRect(x2 - t, y1, x2, y2, false);
}

void SdlCanvas::drawCircle(double x, double y, double radius) {
    std::vector<SDL_FPoint> points;
    constexpr int kSegments = 20;
    for (int i = 0; i < kSegments; ++i) {
        // Corners 18 degrees apart lie on the circle; between them the sides run about 1.2% of the
        // radius inside it.
        double a = 2 * M_PI * i / kSegments;
        points.push_back({static_cast<float>(x + radius * std::cos(a)), static_cast<float>(y + radius * std::sin(a))});
    }
    fillPolygon(points);
}

double SdlCanvas::textWidth(const std::string& font, std::string_view text) {
    int w = 0, h = 0;
    // Copied to a string because a string_view need not end in a zero. The width stays 0 if
    // measuring fails.
    TTF_SizeUTF8(fontPair(font).metrics, std::string(text).c_str(), &w, &h);
    return w;
}

double SdlCanvas::lineHeight(const std::string& font) { return TTF_FontLineSkip(fontPair(font).metrics); }

}  // namespace platform
