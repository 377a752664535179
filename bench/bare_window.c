/* The yardstick for the game's window: a bare SDL2 program that opens the
 * game's window (same size, flags and renderer choice).
 *   dravenka_bare_window           presents one black frame, says "presented"
 *                                  and how many libraries it has loaded, ends
 *   dravenka_bare_window --resize  draws one full-screen picture a frame, is
 *                                  resized to 1920 x 1080 and back, and says
 *                                  the worst frame after each resize */

#define _GNU_SOURCE
#include <SDL.h>
#include <link.h>
#include <stdio.h>
#include <string.h>

static int countLibrary(struct dl_phdr_info* info, size_t size, void* count) {
    (void)size;
    if (info->dlpi_name && *info->dlpi_name) ++*(int*)count;
    return 0;
}

static double now(void) { return SDL_GetPerformanceCounter() * 1000.0 / SDL_GetPerformanceFrequency(); }

/* A frame with a 960 x 540 picture over the whole screen; its milliseconds,
 * and in `presenting` those of SDL_RenderPresent. */
static double frame(SDL_Renderer* renderer, SDL_Texture* picture, double* presenting) {
    double start = now();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, picture, NULL, NULL);
    double shown = now();
    SDL_RenderPresent(renderer);
    *presenting = now() - shown;
    return now() - start;
}

static SDL_Texture* gradient(SDL_Renderer* renderer) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 960, 540, 32, SDL_PIXELFORMAT_ABGR8888);
    if (!s) return NULL;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            ((Uint32*)((Uint8*)s->pixels + y * s->pitch))[x] = SDL_MapRGBA(s->format, x / 4, y / 3, 128, 255);
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, s);
    SDL_FreeSurface(s);
    if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
}

static void resizes(SDL_Window* window, SDL_Renderer* renderer) {
    static const int sizes[2][2] = {{1920, 1080}, {960, 540}};
    SDL_Texture* picture = gradient(renderer);
    double presenting = 0;
    for (int i = 0; i < 15; ++i) {
        frame(renderer, picture, &presenting);
        SDL_Delay(30);
    }
    for (int k = 0; k < 2; ++k) {
        SDL_SetWindowSize(window, sizes[k][0], sizes[k][1]);
        double worst = 0, presentOfWorst = 0;
        for (int i = 0; i < 15; ++i) {
            double ms = frame(renderer, picture, &presenting);
            if (ms > worst) {
                worst = ms;
                presentOfWorst = presenting;
            }
            SDL_Delay(30);
        }
        printf("  bare SDL2, one picture: resize to %d x %d: worst frame %.1f ms (%.1f ms of it presenting)\n",
               sizes[k][0], sizes[k][1], worst, presentOfWorst);
    }
    SDL_DestroyTexture(picture);
}

int main(int argc, char** argv) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("Dravenka 1", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 540,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : NULL;
    if (window && !renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) return 1;
    SDL_RenderSetLogicalSize(renderer, 960, 540);
    if (argc > 1 && strcmp(argv[1], "--resize") == 0) {
        resizes(window, renderer);
    } else {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
        int libraries = 0;
        dl_iterate_phdr(countLibrary, &libraries);
        printf("presented %d\n", libraries);
    }
    fflush(stdout);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
