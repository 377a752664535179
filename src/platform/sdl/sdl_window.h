#pragma once

#include <SDL.h>

#include "platform/runtime.h"
#include "platform/sdl/sdl_canvas.h"

namespace platform {

// The game's window: the 960 x 540 picture letterboxed in a window of any
// size. Shared by the desktop and the browser, whose canvas is SDL's window.
struct SdlWindow {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SdlWindow() = default;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;
    ~SdlWindow();
};

// A resizable window with an accelerated renderer, or a software one where
// there is none; false (SDL_GetError says why) when neither can be had.
bool openWindow(SdlWindow& win);

// Real pixels per logical pixel of the letterboxed picture.
double pixelScale(SDL_Renderer* renderer);

bool isBackKey(SDL_Keycode key);

// Hands a mouse event to the runtime as the finger (the left button only;
// the mouse events SDL makes up from touches are left out). False for any
// other event.
bool mouseAsFinger(const SDL_Event& e, Runtime& runtime);

// Where a finger touches the picture. SDL's renderer gives a finger's place
// in fractions of the letterboxed picture already (clamped to its edges), not
// of the window.
Point fingerPoint(float nx, float ny);

// Draws the runtime's frame sharp at the window's pixel scale, moved by
// (dx, dy) for a shake, and shows it; the milliseconds that showing took.
double presentFrame(Runtime& runtime, SdlCanvas& canvas, SDL_Renderer* renderer, double dx, double dy);

}  // namespace platform
