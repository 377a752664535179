#pragma once

#include <SDL.h>

namespace platform {

// F11's fullscreen, in both directions, with or without a window manager.
// SDL asks the window manager for fullscreen; a bare X server has none, and
// the window stays its old size while SDL draws as if it filled the display.
// There the window is made borderless and laid over the display by hand, and
// given back its frame, place and size on the way out.
class Fullscreen {
public:
    explicit Fullscreen(SDL_Window* window) : window_(window) {}
    void set(bool on);
    void toggle() { set(!on_); }

private:
    SDL_Window* window_;
    bool on_ = false;
    bool byHand_ = false;  // made fullscreen without the window manager
    SDL_Rect windowed_{};
};

}  // namespace platform
