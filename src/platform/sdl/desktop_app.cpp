/*
 * Starts SDL, builds the game and its services, and drives them frame by frame until the window
 * closes or the game quits. Construction runs on a worker while the calling thread opens the
 * window, and the two meet before the first frame. In each frame, pending events become runtime
 * input, one step consumes it, the picture is presented with the current shake offset, and the
 * thread sleeps until the next deadline. Stored data is flushed after the last frame, and the
 * session goes before the window and SDL.
 */
#include "platform/sdl/desktop_app.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <future>
#include <memory>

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
            // A release carries no position of its own, so the pointer is first moved to where the
            // finger lifted.
            runtime.moveTo(fingerPoint(e.tfinger.x, e.tfinger.y));
            runtime.releasePointer();
            break;
        case SDL_KEYDOWN:
            // Holding a key down makes SDL repeat the event; only the first press counts, or a
            // held F11 would keep toggling.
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

// Everything of a run but its window.
struct DesktopSession {
    // Members are built in declaration order, so language is ready before phone, sharing and
    // runtime take it. The canvas starts with a null renderer because the window may not be open
    // yet. In the body, sharing gets the dialogs before the game is installed, since a login
    // without them is ignored, and prepareFirstFrame comes last because it acts on the start that
    // install asked for.
    DesktopSession(const DesktopOptions& options, const GameInstaller& install)
        : sprites(options.assetsDir / "svg"),
          canvas(nullptr, sprites, options.assetsDir / "fonts", options.fonts, true),
          audio(options.assetsDir / "sounds"),
          http(transcript),
          language(desktopLanguage()),
          phone(language, options.serverUrl, options.offline),
          sharing(urls, options.sharePage, language),
          storage(dataFile(options.dataDir), transcript),
          runtime({audio, haptics, http, urls, phone, sharing, storage, transcript, canvas, sprites}, language) {
        for (const auto& s : options.sounds) audio.preload(s);
        sharing.attach(runtime.dialogs());
        game = install(runtime);
        runtime.prepareFirstFrame();
    }

    // Creates the folder before the storage is constructed on the path; a folder that already
    // exists is fine, and a failure throws.
    static std::filesystem::path dataFile(const std::filesystem::path& dataDir) {
        std::filesystem::create_directories(dataDir);
        return dataDir / "data.dat";
    }

    NullTranscript transcript;
    SpriteLibrary sprites;
    SdlCanvas canvas;
    SdlAudio audio;
    DesktopHaptics haptics;
    CurlHttp http;
    DesktopUrlOpener urls;
    std::string language;
    DesktopPhone phone;
    DesktopSharing sharing;
    IniStorage storage;
    // Holds references to the services above, so it must stay declared after them: destruction
    // runs in reverse, game first, then runtime, then services.
    Runtime runtime;
    std::shared_ptr<void> game;
};

// Shows frames until the window is closed or the game quits.
void runFrames(const DesktopOptions& options, DesktopSession& s, SdlWindow& win) {
    Fullscreen fullscreen(win.window);
    fullscreen.set(options.fullscreen);
    s.canvas.attach(win.renderer);
    Uint64 frequency = SDL_GetPerformanceFrequency();
    Uint64 next = SDL_GetPerformanceCounter();
    bool running = true;
    while (running && !s.runtime.quitting()) {
        Uint64 frameStart = SDL_GetPerformanceCounter();
        SDL_Event e;
        // The queue is drained before the step, so input acts in this frame. A close request still
        // lets the frame finish.
        while (SDL_PollEvent(&e))
            if (!handleEvent(e, s.runtime, fullscreen)) running = false;
        s.runtime.step();
        double dx = 0, dy = 0;
        s.haptics.shakeOffset(dx, dy);
        double presentMs = presentFrame(s.runtime, s.canvas, win.renderer, dx, dy);
        if (options.afterFrame)
            options.afterFrame(s.runtime, win.window,
                               {(SDL_GetPerformanceCounter() - frameStart) * 1000.0 / frequency, presentMs});
        // The deadline advances by a fixed period rather than from the current time, so small
        // delays do not add up. At speed 30 the period is about 33 ms; a frame that took 10 ms
        // then sleeps about 23 ms. Speed is read again each frame, so a change applies at once.
        next += frequency / static_cast<Uint64>(s.runtime.speed());
        Uint64 now = SDL_GetPerformanceCounter();
        // The ticks are unsigned, so they are compared before being subtracted. A frame of 200 ms
        // ends about 167 ms late, and the next ones run without sleeping to catch up; one of 300
        // ms is about 267 ms late, over the quarter second, and the lost time is dropped.
        if (next > now) SDL_Delay(static_cast<Uint32>((next - now) * 1000 / frequency));
        else if (now - next > frequency / 4) next = now;  // fell far behind: do not race to catch up
    }
    s.storage.flush();
}

}  // namespace

int runDesktop(const DesktopOptions& options, const GameInstaller& install) {
    // Keeps SDL from also sending a touch as mouse events, which would press twice.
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
        // Declared before the session so that it is destroyed after it, and the canvas never
        // outlives its renderer. The enclosing block ends both before TTF_Quit and SDL_Quit.
        SdlWindow win;
        // The game is set up (fonts, sounds, settings, its first scene, whose
        // pictures the workers start on) while this thread opens the window,
        // which takes long on a software GL.
        auto pending = std::async(std::launch::async, [&] { return std::make_unique<DesktopSession>(options, install); });
        bool opened = openWindow(win);
        // Waits for the worker even when the window failed, and rethrows here whatever the
        // construction threw. SDL keeps errors per thread, so the worker's calls do not overwrite
        // the window error printed below.
        std::unique_ptr<DesktopSession> session = pending.get();
        if (opened) {
            runFrames(options, *session, win);
        } else {
            std::fprintf(stderr, "dravenka: cannot open a window: %s\n", SDL_GetError());
            result = 1;
        }
    }
    TTF_Quit();
    SDL_Quit();
    return result;
}

}  // namespace platform
