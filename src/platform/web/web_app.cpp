#include "platform/web/web_app.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <emscripten.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/ini_storage.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_canvas.h"
#include "platform/sdl/sdl_window.h"
#include "platform/web/web_services.h"

namespace platform {

namespace {

// After a pause (a hidden tab) the game goes on from now instead of racing
// through the steps it missed.
constexpr int kMostStepsPerFrame = 4;

// A dialog button's name in the page's test hook, as a headless script's
// `answer` names it.
constexpr std::pair<const char*, DialogStatus> kAnswerNames[] = {
    {"ok", DialogStatus::Ok}, {"yes", DialogStatus::Yes}, {"no", DialogStatus::No}};

std::string centreOf(const Box& b) {
    return std::to_string((b.left + b.right) / 2) + " " + std::to_string((b.top + b.bottom) / 2);
}

EM_JS(void, saveData, (), { Module.dravenkaSave(); });

// The browser's Back goes back in the page's own history entry, which is put
// back at once, so every Back reaches the game and none leaves the page.
EM_JS(void, catchHistoryBack, (), {
    history.pushState({dravenka: true}, "");
    window.addEventListener("popstate", function() {
        _dravenka_web_back();
        history.pushState({dravenka: true}, "");
    });
});

EM_JS(void, reportSceneShown, (const char* scene), {
    var name = UTF8ToString(scene);
    var shown = Module.dravenkaScenesShown = Module.dravenkaScenesShown || {};
    if (!(name in shown)) shown[name] = performance.now();
    if (Module.onSceneShown) Module.onSceneShown(name);
});

EM_JS(void, reportGameEnded, (), {
    if (Module.onGameEnded) Module.onGameEnded();
});

EM_JS(void, reportFailure, (const char* text), {
    if (Module.onFailure) Module.onFailure(UTF8ToString(text));
});

EM_JS(char*, locationOrigin, (), {
    var origin = location.origin;
    var size = lengthBytesUTF8(origin) + 1;
    var out = _malloc(size);
    stringToUTF8(origin, out, size);
    return out;
});

class WebApp {
public:
    WebApp(const WebOptions& options, StateReporter state, SdlWindow& win)
        : state_(std::move(state)),
          sprites_(options.assetsDir / "svg"),
          canvas_(win.renderer, sprites_, options.assetsDir / "fonts", options.fonts, false),
          audio_(options.assetsDir / "sounds"),
          sharing_(urls_, options.sharePage, phone_.languageCode()),
          storage_(options.dataDir / "data.dat", transcript_, saveData),
          runtime_({audio_, haptics_, http_, urls_, phone_, sharing_, storage_, transcript_, canvas_, sprites_},
                   phone_.languageCode()),
          win_(win) {
        for (const auto& s : options.sounds) audio_.preload(s);
        sharing_.attach(runtime_.dialogs());
    }

    void install(const GameInstaller& install) { game_ = install(runtime_); }
    void frame();
    void back() {
        runtime_.backDown();
        runtime_.backUp();
    }
    const std::string& describe() {
        described_ = state_() + (runtime_.dialogs().empty() ? " dialog=none" : " dialog=shown") +
                     " step=" + std::to_string(runtime_.stepCount());
        return described_;
    }
    // "X Y": the centre of the first visible object of that name, or empty.
    const std::string& where(const std::string& name) {
        where_.clear();
        if (Object* o = runtime_.findVisibleByName(name)) where_ = centreOf(o->bbox());
        return where_;
    }
    // "X Y": the centre of the topmost dialog's button that gives `answer`
    // (ok, yes or no), or empty when it has none.
    const std::string& dialogButton(const std::string& answer) {
        where_.clear();
        for (const auto& [name, status] : kAnswerNames) {
            if (answer != name) continue;
            for (const Dialogs::Button& button : runtime_.dialogs().topLayout().buttons)
                if (button.status == status) where_ = centreOf(button.box);
        }
        return where_;
    }

private:
    void handle(const SDL_Event& e);

    StateReporter state_;
    NullTranscript transcript_;
    SpriteLibrary sprites_;
    SdlCanvas canvas_;
    SdlAudio audio_;
    WebHaptics haptics_;
    WebHttp http_;
    WebUrlOpener urls_;
    WebPhone phone_;
    WebSharing sharing_;
    IniStorage storage_;
    Runtime runtime_;
    SdlWindow& win_;
    std::shared_ptr<void> game_;
    std::optional<SDL_FingerID> finger_;  // the finger that touches; others are ignored
    double nextStepMs_ = emscripten_get_now();
    std::string shownScene_;
    std::string described_, where_;
};

void WebApp::handle(const SDL_Event& e) {
    if (mouseAsFinger(e, runtime_)) return;
    switch (e.type) {
        case SDL_FINGERDOWN:
            if (finger_) break;
            finger_ = e.tfinger.fingerId;
            runtime_.pressAt(fingerPoint(e.tfinger.x, e.tfinger.y));
            break;
        case SDL_FINGERMOTION:
            if (finger_ == e.tfinger.fingerId) runtime_.moveTo(fingerPoint(e.tfinger.x, e.tfinger.y));
            break;
        case SDL_FINGERUP:
            if (finger_ != e.tfinger.fingerId) break;
            finger_.reset();
            runtime_.moveTo(fingerPoint(e.tfinger.x, e.tfinger.y));
            runtime_.releasePointer();
            break;
        case SDL_KEYDOWN:
            if (!e.key.repeat && isBackKey(e.key.keysym.sym)) runtime_.backDown();
            break;
        case SDL_KEYUP:
            if (isBackKey(e.key.keysym.sym)) runtime_.backUp();
            break;
        default:
            break;
    }
}

void WebApp::frame() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    double now = emscripten_get_now();
    int steps = 0;
    while (now >= nextStepMs_ && steps < kMostStepsPerFrame && !runtime_.quitting()) {
        runtime_.step();
        nextStepMs_ += 1000.0 / runtime_.speed();
        ++steps;
    }
    if (now > nextStepMs_) nextStepMs_ = now;
    if (runtime_.quitting()) {
        emscripten_cancel_main_loop();
        reportGameEnded();
        return;
    }
    if (steps == 0) return;
    double dx = 0, dy = 0;
    haptics_.shakeOffset(dx, dy);
    presentFrame(runtime_, canvas_, win_.renderer, dx, dy);
    if (runtime_.currentScene() != shownScene_) {
        shownScene_ = runtime_.currentScene();
        reportSceneShown(shownScene_.c_str());
    }
}

// The page lives until the tab closes; so do the window and the game.
SdlWindow* window = nullptr;
WebApp* app = nullptr;

// Why the game cannot start, or empty once it runs.
std::string start(const WebOptions& options, const GameInstaller& install, StateReporter state) {
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) return std::string("cannot start SDL: ") + SDL_GetError();
    if (TTF_Init() != 0) return std::string("cannot start the font renderer: ") + TTF_GetError();
    window = new SdlWindow;
    if (!openWindow(*window)) return std::string("cannot draw in the page: ") + SDL_GetError();
    try {
        auto* made = new WebApp(options, std::move(state), *window);
        made->install(install);
        app = made;  // the page's hooks see the game only once it is there
    } catch (const AssetError& e) {
        return e.message;
    }
    catchHistoryBack();
    emscripten_set_main_loop([] { app->frame(); }, 0, false);
    return "";
}

}  // namespace

std::string pageOrigin() {
    char* origin = locationOrigin();
    std::string text = origin;
    std::free(origin);
    return text;
}

bool runWeb(const WebOptions& options, const GameInstaller& install, StateReporter state) {
    std::string failure = start(options, install, std::move(state));
    if (!failure.empty()) reportFailure(failure.c_str());
    return failure.empty();
}

}  // namespace platform

extern "C" {

EMSCRIPTEN_KEEPALIVE void dravenka_web_back() {
    if (platform::app) platform::app->back();
}

// Test hooks of the page: the game's state as the headless `state` prints it
// (with whether a dialog is shown and the step count), where an object is, and
// where the button of the topmost dialog is that gives an answer.
EMSCRIPTEN_KEEPALIVE const char* dravenka_web_state() {
    return platform::app ? platform::app->describe().c_str() : "";
}

EMSCRIPTEN_KEEPALIVE const char* dravenka_web_where(const char* name) {
    return platform::app ? platform::app->where(name).c_str() : "";
}

EMSCRIPTEN_KEEPALIVE const char* dravenka_web_dialog_button(const char* answer) {
    return platform::app ? platform::app->dialogButton(answer).c_str() : "";
}

}
