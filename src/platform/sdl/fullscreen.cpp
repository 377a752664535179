/*
 * Moves a window between its windowed state and the whole display, by SDL's desktop fullscreen or
 * by hand. A probe of the X11 root window picks the way on each entry, and `byHand_` keeps that
 * choice so that leaving undoes what entering did. The windowed place and size are saved before
 * the window is touched, for the way back by hand.
 */
#include "platform/sdl/fullscreen.h"

#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

namespace platform {

namespace {

// Whether a window manager that handles fullscreen runs: on X11 one that
// announces itself on the root window, as the freedesktop hints ask.
bool windowManagerHandlesFullscreen(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // Another video system, or a failed query, counts as handled, so SDL's own fullscreen is used
    // there.
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* display = info.info.x11.display;
    // True looks the atom up without creating it; None means that nobody on this server has named
    // it, so no manager can have announced itself.
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    bool announced = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &left, &data) == Success &&
                     type == XA_WINDOW && count == 1;
    if (data) XFree(data);
    return announced;
#else
    (void)window;
    return true;
#endif
}

}  // namespace

void Fullscreen::set(bool on) {
    // A second set(true) must end here, or it would save the display's size as the windowed one.
    if (on == on_) return;
    on_ = on;
    if (on) {
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        byHand_ = !windowManagerHandlesFullscreen(window_);
        if (!byHand_) {
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
            return;
        }
        SDL_Rect display{};
        SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &display);
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowPosition(window_, display.x, display.y);
        SDL_SetWindowSize(window_, display.w, display.h);
        SDL_RaiseWindow(window_);
        return;
    }
    // Goes by the choice made on entry, not a new probe, as a window manager may have started or
    // ended since.
    if (!byHand_) {
        SDL_SetWindowFullscreen(window_, 0);
        return;
    }
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
}

}  // namespace platform
