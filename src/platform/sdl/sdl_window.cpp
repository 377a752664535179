/*
 * Opens the window and its renderer, turns input into logical coordinates and shows finished
 * frames. openWindow sets the logical size, on which the scale and the pointer positions of the
 * other functions rely.
 */
#include "platform/sdl/sdl_window.h"

#include <algorithm>

namespace platform {

// The renderer draws into the window, so it goes first.
SdlWindow::~SdlWindow() {
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
}

bool openWindow(SdlWindow& win) {
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    win.window = SDL_CreateWindow("Dravenka 1", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth,
                                  kScreenHeight, flags);
    if (win.window) win.renderer = SDL_CreateRenderer(win.window, -1, SDL_RENDERER_ACCELERATED);
    if (win.window && !win.renderer) win.renderer = SDL_CreateRenderer(win.window, -1, SDL_RENDERER_SOFTWARE);
    if (!win.renderer) return false;
    // SDL now letterboxes the picture and reports mouse positions in logical units, which
    // mouseAsFinger passes on unchanged.
    SDL_RenderSetLogicalSize(win.renderer, kScreenWidth, kScreenHeight);
    return true;
}

double pixelScale(SDL_Renderer* renderer) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    // The tighter side decides: 1920 x 1200 gives min(2, 2.22) = 2. The floor keeps the scale
    // above zero if the size is unknown.
    return std::max(0.25, std::min(w / double(kScreenWidth), h / double(kScreenHeight)));
}

bool isBackKey(SDL_Keycode key) { return key == SDLK_ESCAPE || key == SDLK_BACKSPACE || key == SDLK_AC_BACK; }

Point fingerPoint(float nx, float ny) { return {nx * double(kScreenWidth), ny * double(kScreenHeight)}; }

double presentFrame(Runtime& runtime, SdlCanvas& canvas, SDL_Renderer* renderer, double dx, double dy) {
    // Set before drawing, so pictures and texts of this frame see the new scale.
    canvas.setPixelScale(pixelScale(renderer));
    canvas.setOffset(dx, dy);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    runtime.draw(canvas);
    Uint64 start = SDL_GetPerformanceCounter();
    SDL_RenderPresent(renderer);
    return static_cast<double>(SDL_GetPerformanceCounter() - start) * 1000.0 / static_cast<double>(SDL_GetPerformanceFrequency());
}

bool mouseAsFinger(const SDL_Event& e, Runtime& runtime) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                runtime.pressAt({double(e.button.x), double(e.button.y)});
            return true;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
                // Moves first, so the release happens where the button came up.
                runtime.moveTo({double(e.button.x), double(e.button.y)});
                runtime.releasePointer();
            }
            // Other buttons count as handled too, without effect.
            return true;
        case SDL_MOUSEMOTION:
            if (e.motion.which != SDL_TOUCH_MOUSEID) runtime.moveTo({double(e.motion.x), double(e.motion.y)});
            return true;
        default:
            return false;
    }
}

}  // namespace platform
