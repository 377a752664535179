#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/runtime.h"

namespace platform {

struct WebOptions {
    std::filesystem::path assetsDir;  // packed with the page
    std::filesystem::path dataDir;    // kept in the browser's storage by the page's script
    std::string sharePage;            // where a post goes without the browser's share sheet
    std::vector<FontSpec> fonts;
    std::vector<std::string> sounds;  // loaded at start, so a missing file shows at once
};

// Describes the game's state for the page's test hook.
using StateReporter = std::function<std::string()>;

// The game in the page's canvas: the 960 x 540 picture letterboxed and sharp
// at any size and orientation, one finger (a second is ignored) or the
// mouse, the browser's Back and Escape or Backspace as the Back key. The
// browser runs the loop from its animation frames, 30 steps a second by the
// clock. Returns at once: false when the game cannot start (a missing asset,
// no way to draw), which the page then shows; the game lives as long as the
// page.
bool runWeb(const WebOptions& options, const GameInstaller& install, StateReporter state);

// The address of the server that served the page, such as http://host:8765.
std::string pageOrigin();

}  // namespace platform
