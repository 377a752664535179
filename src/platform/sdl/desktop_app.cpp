#include "platform/sdl/desktop_app.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstdio>

#include "platform/curl_http.h"
#include "platform/ini_storage.h"
#include "platform/phone_language.h"
#include "platform/sdl/desktop_services.h"
#include "platform/sdl/desktop_sharing.h"
#include "platform/sdl/fullscreen.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_canvas.h"
#include "platform/sdl/sdl_window.h"

namespace platform {

namespace {

// Feeds one SDL event to the runtime; false when the window was closed.
bool handleEvent(const SDL_Event& e, Runtime& runtime, Fullscreen& fullscreen) {
    if (mouseAsFinger(e, runtime)) return true;
    switch (e.type) {
        case SDL_QUIT:
            return false;
        case SDL_FINGERDOWN:
            runtime.pressAt(fingerPoint(e.tfinger.x, e.tfinger.y));
            break;
        case SDL_FINGERMOTION:
            runtime.moveTo(fingerPoint(e.tfinger.x, e.tfinger.y));
            break;
        case SDL_FINGERUP:
            runtime.moveTo(fingerPoint(e.tfinger.x, e.tfinger.y));
            runtime.releasePointer();
            break;
        case SDL_KEYDOWN:
            if (e.key.repeat) break;
            if (isBackKey(e.key.keysym.sym)) runtime.backDown();
            if (e.key.keysym.sym == SDLK_TAB) runtime.hotspotKeyDown();
            if (e.key.keysym.sym == SDLK_F11) fullscreen.toggle();
            break;
        case SDL_KEYUP:
            if (isBackKey(e.key.keysym.sym)) runtime.backUp();
            if (e.key.keysym.sym == SDLK_TAB) runtime.hotspotKeyUp();
            break;
        default:
            break;
    }
    return true;
}

}  // namespace

int runDesktop(const DesktopOptions& options, const GameInstaller& install) {
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "dravenka: cannot open a window: %s\n", SDL_GetError());
        return 1;
    }
    if (TTF_Init() != 0) {
        std::fprintf(stderr, "dravenka: cannot start the font renderer: %s\n", TTF_GetError());
        return 1;
    }
    int result = 0;
    {
        SdlWindow win;
        NullTranscript transcript;
        SpriteLibrary sprites(options.assetsDir / "svg");
        // The game starts before the window and its renderer are made, which
        // takes long on a software GL: the first scene's pictures are
        // rasterised meanwhile.
        SdlCanvas canvas(nullptr, sprites, options.assetsDir / "fonts", options.fonts, true);
        SdlAudio audio(options.assetsDir / "sounds");
        for (const auto& s : options.sounds) audio.preload(s);
        DesktopHaptics haptics;
        CurlHttp http(transcript);
        DesktopUrlOpener urls;
        std::string language = desktopLanguage();
        DesktopPhone phone(language, options.serverUrl, options.offline);
        DesktopSharing sharing(urls, options.sharePage, language);
        std::filesystem::create_directories(options.dataDir);
        IniStorage storage(options.dataDir / "data.dat", transcript);
        Runtime runtime({audio, haptics, http, urls, phone, sharing, storage, transcript, canvas, sprites}, language);
        sharing.attach(runtime.dialogs());
        auto game = install(runtime);
        if (!openWindow(win)) {
            std::fprintf(stderr, "dravenka: cannot open a window: %s\n", SDL_GetError());
            return 1;
        }
        Fullscreen fullscreen(win.window);
        fullscreen.set(options.fullscreen);
        canvas.attach(win.renderer);

        Uint64 frequency = SDL_GetPerformanceFrequency();
        Uint64 next = SDL_GetPerformanceCounter();
        bool running = true;
        while (running && !runtime.quitting()) {
            Uint64 frameStart = SDL_GetPerformanceCounter();
            SDL_Event e;
            while (SDL_PollEvent(&e))
                if (!handleEvent(e, runtime, fullscreen)) running = false;
            runtime.step();
            double dx = 0, dy = 0;
            haptics.shakeOffset(dx, dy);
            presentFrame(runtime, canvas, win.renderer, dx, dy);
            if (options.afterFrame)
                options.afterFrame(runtime, win.window, (SDL_GetPerformanceCounter() - frameStart) * 1000.0 / frequency);
            next += frequency / static_cast<Uint64>(runtime.speed());
            Uint64 now = SDL_GetPerformanceCounter();
            if (next > now) SDL_Delay(static_cast<Uint32>((next - now) * 1000 / frequency));
            else if (now - next > frequency / 4) next = now;  // fell far behind: do not race to catch up
        }
        storage.flush();
    }
    TTF_Quit();
    SDL_Quit();
    return result;
}

}  // namespace platform
