#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/runtime.h"

struct SDL_Window;

namespace platform {

struct FrameTimes {
    double totalMs = 0;    // from reading input to the frame shown
    double presentMs = 0;  // of it, in SDL_RenderPresent: the renderer and the window system
};

struct DesktopOptions {
    std::filesystem::path assetsDir;
    std::filesystem::path dataDir;
    std::string serverUrl;  // for the network test
    std::string sharePage;  // where the sharing extension posts links
    bool offline = false;
    bool fullscreen = false;
    std::vector<FontSpec> fonts;
    std::vector<std::string> sounds;  // loaded at start, so a missing file shows at once
    // For measuring: called after each frame is shown, with the time that
    // frame took from reading input to presenting.
    std::function<void(Runtime&, SDL_Window*, const FrameTimes&)> afterFrame;
};

// The game in a resizable window: the 960 x 540 picture letterboxed and
// sharp at any size, mouse and touch as the finger, Escape, Backspace and
// the Back key as the Back key, Tab held for the hotspots, F11 for
// fullscreen, 30 steps per second.
int runDesktop(const DesktopOptions& options, const GameInstaller& install);

}  // namespace platform
