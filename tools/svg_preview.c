/* Rasterises SVG files the way the game does (SDL2_image's SVG loader), so an
 * artist sees exactly what the game will show.
 *   cc tools/svg_preview.c $(sdl2-config --cflags --libs) -lSDL2_image -o svg_preview
 *   ./svg_preview in.svg out.png [scale]
 */
#include <SDL.h>
#include <SDL_image.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s in.svg out.png [scale]\n", argv[0]);
        return 2;
    }
    double scale = argc > 3 ? atof(argv[3]) : 1.0;
    SDL_RWops *probe = SDL_RWFromFile(argv[1], "rb");
    if (!probe) { fprintf(stderr, "cannot open %s\n", argv[1]); return 1; }
    SDL_Surface *natural = IMG_LoadSVG_RW(probe);
    SDL_RWclose(probe);
    if (!natural) { fprintf(stderr, "cannot parse %s: %s\n", argv[1], IMG_GetError()); return 1; }
    int w = (int)(natural->w * scale + 0.5), h = (int)(natural->h * scale + 0.5);
    SDL_FreeSurface(natural);
    SDL_RWops *rw = SDL_RWFromFile(argv[1], "rb");
    SDL_Surface *s = IMG_LoadSizedSVG_RW(rw, w, h);
    SDL_RWclose(rw);
    if (!s) { fprintf(stderr, "cannot rasterise %s: %s\n", argv[1], IMG_GetError()); return 1; }
    /* Put it on a checkerboard so transparency is visible. */
    SDL_Surface *out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < h; y += 8)
        for (int x = 0; x < w; x += 8) {
            SDL_Rect r = {x, y, 8, 8};
            Uint8 c = ((x / 8 + y / 8) % 2) ? 200 : 160;
            SDL_FillRect(out, &r, SDL_MapRGB(out->format, c, c, c));
        }
    SDL_BlitSurface(s, NULL, out, NULL);
    if (IMG_SavePNG(out, argv[2]) != 0) { fprintf(stderr, "cannot write %s\n", argv[2]); return 1; }
    printf("%s: %dx%d\n", argv[2], w, h);
    return 0;
}
