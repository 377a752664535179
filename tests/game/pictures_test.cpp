// Pictures made ahead of need on worker threads, drawn at the old scale
// until the new one is ready, and frames drawn without a hidden fill; on
// SDL's software renderer, off-screen.

#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "headless_game.h"
#include "platform/headless/temporary_folder.h"
#include "platform/sdl/sdl_canvas.h"
#include "recording_canvas.h"

using testing_support::GameOptions;
using testing_support::HeadlessGame;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(60);

// Draws frames as the window does until `done` holds or patience runs out.
template <class Draw, class Done>
bool drawUntil(Draw&& draw, Done&& done) {
    for (auto end = Clock::now() + kPatience; Clock::now() < end;) {
        draw();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

struct Pixels {
    int w = 0, h = 0;
    std::vector<Uint32> rgba;
    bool operator==(const Pixels&) const = default;
};

Pixels pixelsOf(const std::filesystem::path& png) {
    SDL_Surface* loaded = IMG_Load(png.c_str());
    SDL_Surface* s = loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    SDL_FreeSurface(loaded);
    Pixels p;
    if (!s) return p;
    p.w = s->w;
    p.h = s->h;
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        p.rgba.insert(p.rgba.end(), row, row + s->w);
    }
    SDL_FreeSurface(s);
    return p;
}

Pixels screenshot(HeadlessGame& g, const std::string& name) {
    auto png = testing_support::freshDir("pictures") / (name + ".png");
    EXPECT_TRUE(g.platform().screenshot(png));
    return pixelsOf(png);
}

bool hasFullScreenFill(const testing_support::RecordingCanvas& c) {
    for (const auto& r : c.rects)
        if (!r.outline && r.x1 <= 0 && r.y1 <= 0 && r.x2 >= platform::kScreenWidth && r.y2 >= platform::kScreenHeight)
            return true;
    return false;
}

TEST(Pictures, OnlyAScreenWithoutABackgroundGetsTheBlackFill) {
    GameOptions options;
    options.extraScenes = {{"tBackdrop", true, "bgUlice", nullptr}, {"tBare", true, "", nullptr}};
    HeadlessGame g(options);
    for (auto [scene, filled] : {std::pair{"tBackdrop", false}, std::pair{"tBare", true}}) {
        g.runtime().goTo(scene);
        g.run("step");
        testing_support::RecordingCanvas canvas;
        g.runtime().draw(canvas);
        EXPECT_EQ(hasFullScreenFill(canvas), filled) << scene;
    }
}

// The window's way (ahead, on worker threads, uploaded in slices) and the
// plain one (each picture when first drawn) give the same frames: the
// notice's first frame, whose pictures are made together, and the menu's,
// whose pictures were made ahead.
TEST(Pictures, MadeAheadTheyLookAsMadeWhenFirstDrawn) {
    HeadlessGame plain(GameOptions().withoutNetwork());
    HeadlessGame ahead(GameOptions().withoutNetwork().aheadOfNeed());
    plain.run("step 2");
    ahead.run("step 2");
    EXPECT_EQ(screenshot(plain, "notice-plain"), screenshot(ahead, "notice-ahead"));

    const auto& pictures = ahead.platform().canvas().pictures();
    ASSERT_TRUE(drawUntil([&] { ahead.platform().drawFrame(); }, [&] { return pictures.unfinished() == 0; }));
    plain.run("tap objBtnNasrat\nstep");
    ahead.run("tap objBtnNasrat\nstep");
    ASSERT_EQ(ahead.runtime().currentScene(), "roomMenu");
    EXPECT_EQ(screenshot(plain, "menu-plain"), screenshot(ahead, "menu-ahead"));
}

// A way from the test's hall to its safe room.
class TestDoor : public core::GameObject {
    DRV_OBJECT(TestDoor, core::GameObject)
public:
    const char* leadsTo() const override { return "tSafeRoom"; }
};

// The scene that the start goes to (online: the menu) is set up before the
// first frame, while the window opens, and every picture it shows is queued
// then; without that only its background would be.
TEST(Pictures, TheFirstScenesPicturesAreQueuedBeforeTheFirstFrame) {
    HeadlessGame g(GameOptions().aheadOfNeed());
    g.runtime().prepareFirstFrame();
    ASSERT_EQ(g.runtime().currentScene(), "roomMenu");
    const auto& pictures = g.platform().canvas().pictures();
    int shown = 0;
    for (platform::Object* o : g.runtime().objects()) {
        if (!o->visible || !o->sprite()) continue;
        ++shown;
        EXPECT_TRUE(pictures.expected(*o->sprite(), o->frame)) << o->typeName();
    }
    EXPECT_GT(shown, 3);
    EXPECT_TRUE(pictures.expected(g.runtime().sprite("bgMenu"), 0));
}

// The safe room's background comes late in the library's order, the launch
// scene's first: shown the hall, the safe room is made before the library.
TEST(Pictures, TheSceneOneExitAwayComesBeforeTheRestOfTheLibrary) {
    GameOptions options = GameOptions().withoutNetwork().aheadOfNeed();
    options.extraScenes = {{"tHall", true, "bgUlice", [](platform::Runtime& rt) { rt.create<TestDoor>(10, 10); }},
                           {"tSafeRoom", true, "bgSejf", nullptr}};
    HeadlessGame g(options);
    g.runtime().goTo("tHall");
    g.run("step");
    g.platform().drawFrame();
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the library is listed from the next frame on
    const auto& pictures = g.platform().canvas().pictures();
    const auto& safeRoom = g.runtime().sprite("bgSejf");
    ASSERT_TRUE(drawUntil([&] { g.platform().drawFrame(); }, [&] { return pictures.sharp(safeRoom, 0); }));
    EXPECT_FALSE(pictures.sharp(g.runtime().sprite("bgAtomovka"), 0));
    EXPECT_EQ(g.runtime().currentScene(), "tHall");
}

// A 1920 x 1080 window off-screen, on SDL's software renderer, with the
// game's logical size.
struct BigWindow {
    BigWindow() {
        target = SDL_CreateRGBSurfaceWithFormat(0, 1920, 1080, 32, SDL_PIXELFORMAT_RGBA32);
        renderer = SDL_CreateSoftwareRenderer(target);
        if (renderer) SDL_RenderSetLogicalSize(renderer, platform::kScreenWidth, platform::kScreenHeight);
    }
    ~BigWindow() {
        if (renderer) SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(target);
    }
    BigWindow(const BigWindow&) = delete;
    BigWindow& operator=(const BigWindow&) = delete;

    // A frame as the window draws one.
    template <class Draw>
    void frame(Draw&& draw) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        draw();
        SDL_RenderPresent(renderer);
    }
    Pixels pixels() const {
        Pixels p{target->w, target->h, {}};
        for (int y = 0; y < target->h; ++y) {
            auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(target->pixels) + y * target->pitch);
            p.rgba.insert(p.rgba.end(), row, row + target->w);
        }
        return p;
    }

    SDL_Surface* target = nullptr;
    SDL_Renderer* renderer = nullptr;
};

// A window grown to twice the size: every frame still shows the picture
// (the old one, scaled) until the sharp one takes its place.
TEST(Pictures, AfterARescaleTheOldPictureServesUntilTheNewOneIsReady) {
    BigWindow window;
    ASSERT_TRUE(window.renderer);
    SDL_Surface* target = window.target;
    {
        platform::SpriteLibrary sprites(testing_support::assetsDir() / "svg");
        platform::SdlCanvas canvas(window.renderer, sprites, testing_support::assetsDir() / "fonts", {}, true);
        const platform::Sprite& street = sprites.get("bgUlice");
        auto draw = [&] {
            window.frame([&] {
                canvas.beginFrame({{&street, 0}});
                canvas.drawSprite(street, 0, 0, 0, 0, 1);
            });
        };
        auto shown = [&] {
            // Along its middle row the street is hardly ever black.
            auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(target->pixels) + 540 * target->pitch);
            int black = 0;
            for (int x = 0; x < 1920; x += 16) black += (row[x] & 0x00ffffff) == 0;
            return black < 12;
        };
        canvas.setPixelScale(1);
        draw();
        ASSERT_TRUE(shown());
        canvas.setPixelScale(2);
        draw();
        EXPECT_TRUE(shown());
        EXPECT_FALSE(canvas.pictures().sharp(street, 0)) << "the frame waited for the new picture";
        bool everyFrameShown = true;
        bool sharp = drawUntil(
            [&] {
                draw();
                everyFrameShown = everyFrameShown && shown();
            },
            [&] { return canvas.pictures().sharp(street, 0); });
        EXPECT_TRUE(sharp);
        EXPECT_TRUE(everyFrameShown);

        // The sharp one is the street rasterised at 1920 x 1080.
        SDL_RWops* rw = SDL_RWFromFile(street.frames[0].c_str(), "rb");
        SDL_Surface* direct = IMG_LoadSizedSVG_RW(rw, 1920, 1080);
        SDL_RWclose(rw);
        SDL_Surface* expected = SDL_CreateRGBSurfaceWithFormat(0, 1920, 1080, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_FillRect(expected, nullptr, SDL_MapRGBA(expected->format, 0, 0, 0, 255));
        SDL_BlitSurface(direct, nullptr, expected, nullptr);
        int differing = 0;
        for (int y = 0; y < 1080; ++y)
            differing += std::memcmp(static_cast<Uint8*>(target->pixels) + y * target->pitch,
                                     static_cast<Uint8*>(expected->pixels) + y * expected->pitch, 1920 * 4) != 0;
        EXPECT_EQ(differing, 0) << "rows differ";
        SDL_FreeSurface(expected);
        SDL_FreeSurface(direct);
    }
}

// Texts too: the frame of the change draws the old rendering scaled rather
// than rendering every text again; the next frame has them sharp, exactly as
// a canvas that was at the new scale from the start draws them.
TEST(Pictures, AfterARescaleTextsAreDrawnScaledForAFrameThenSharp) {
    platform::SpriteLibrary sprites(testing_support::assetsDir() / "svg");
    const std::vector<platform::FontSpec> fonts{{"fntTest", "DejaVuSans.ttf", 26}};
    auto drawText = [](platform::SdlCanvas& canvas) {
        canvas.beginFrame({});
        canvas.setFont("fntTest");
        canvas.setColor({255, 255, 255, 255});
        canvas.drawText(100, 100, "Smradlov, main street");
    };
    BigWindow fresh, window;
    ASSERT_TRUE(fresh.renderer && window.renderer);
    Pixels sharp;
    {
        platform::SdlCanvas canvas(fresh.renderer, sprites, testing_support::assetsDir() / "fonts", fonts, false);
        canvas.setPixelScale(2);
        fresh.frame([&] { drawText(canvas); });
        sharp = fresh.pixels();
    }
    platform::SdlCanvas canvas(window.renderer, sprites, testing_support::assetsDir() / "fonts", fonts, false);
    canvas.setPixelScale(1);
    window.frame([&] { drawText(canvas); });
    canvas.setPixelScale(2);
    window.frame([&] { drawText(canvas); });
    Pixels scaled = window.pixels();
    auto lit = [](const Pixels& p) { return std::count_if(p.rgba.begin(), p.rgba.end(), [](Uint32 c) { return (c & 0x00ffffff) != 0; }); };
    EXPECT_GT(lit(scaled), lit(sharp) / 2) << "the frame of the change showed no text";
    EXPECT_NE(scaled, sharp) << "the frame of the change rendered the text again";
    window.frame([&] { drawText(canvas); });
    EXPECT_EQ(window.pixels(), sharp);
}

// A font that is not there, or not a font, stops the start with its name.
TEST(Pictures, AnUnreadableFontIsALoudError) {
    platform::TemporaryFolder fonts;
    std::ofstream(fonts.path() / "Broken.ttf") << "not a font";
    platform::SpriteLibrary sprites(testing_support::assetsDir() / "svg");
    for (const char* file : {"Missing.ttf", "Broken.ttf"}) {
        try {
            platform::SdlCanvas canvas(nullptr, sprites, fonts.path(), {{"fntTest", file, 20}}, false);
            ADD_FAILURE() << file << " was taken for a font";
        } catch (const platform::AssetError& e) {
            EXPECT_NE(e.message.find((fonts.path() / file).string()), std::string::npos) << e.message;
        }
    }
}

}  // namespace
