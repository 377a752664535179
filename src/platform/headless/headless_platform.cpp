/*
 * Runs the game without a window: the runtime draws through SDL's software renderer into a surface
 * in memory, which screenshot saves as a PNG. The constructor makes the services first and the
 * runtime last, as the runtime is built from them, and the destructor starts with the runtime for
 * the same reason.
 */
#include "platform/headless/headless_platform.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

namespace platform {

// An empty dataDir selects a temporary folder, whose path then serves as dataDir_. The
// initialisers read options_, since `options` has been moved from.
HeadlessPlatform::HeadlessPlatform(HeadlessOptions options)
    : options_(std::move(options)),
      temporaryFolder_(options_.dataDir.empty() ? std::make_unique<TemporaryFolder>() : nullptr),
      dataDir_(temporaryFolder_ ? temporaryFolder_->path() : options_.dataDir),
      transcript_([this] { return runtimeForSteps_ ? runtimeForSteps_->stepCount() : 0L; }, options_.sink),
      sprites_(options_.assetsDir / "svg"),
      audio_(options_.assetsDir / "sounds", transcript_),
      haptics_(transcript_),
      urls_(transcript_),
      phone_(options_.phoneLanguage, !options_.offline),
      sharing_(transcript_) {
    if (TTF_Init() != 0) throw AssetError{std::string("cannot start the font renderer: ") + TTF_GetError()};
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth, kScreenHeight, 32, SDL_PIXELFORMAT_RGBA32);
    renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
    if (!renderer_) throw AssetError{std::string("cannot make the off-screen renderer: ") + SDL_GetError()};
    canvas_ = std::make_unique<SdlCanvas>(renderer_, sprites_, options_.assetsDir / "fonts", options_.fonts,
                                          options_.picturesAhead);
    // Without a server address requests go to HeldHttp and libcurl is not used; one of held_ and
    // http_ is set, never both.
    if (options_.serverUrl.empty()) {
        held_ = std::make_unique<HeldHttp>(transcript_);
    } else {
        http_ = std::make_unique<CurlHttp>(transcript_);
    }
    // The storage file lies in this folder, so the folder is made first.
    std::filesystem::create_directories(dataDir_);
    storage_ = std::make_unique<IniStorage>(dataDir_ / "data.dat", transcript_);
    // The cast gives both branches the common type Http, which the conditional needs.
    Http& http = held_ ? static_cast<Http&>(*held_) : *http_;
    runtime_ = std::make_unique<Runtime>(
        PlatformServices{audio_, haptics_, http, urls_, phone_, sharing_, *storage_, transcript_, *canvas_, sprites_},
        options_.phoneLanguage);
    // Until this is set, the transcript's step counter reads 0 for whatever is recorded during
    // construction.
    runtimeForSteps_ = runtime_.get();
}

HeadlessPlatform::~HeadlessPlatform() {
    // The canvas goes before the renderer it was made with, and the renderer before the surface it
    // draws into.
    runtime_.reset();
    storage_.reset();
    canvas_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    TTF_Quit();
}

void HeadlessPlatform::drawFrame() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    runtime_->draw(*canvas_);
    // Presenting carries out the drawing that SDL may still have queued, so that surface_ holds
    // the full frame when screenshot saves it.
    SDL_RenderPresent(renderer_);
}

bool HeadlessPlatform::screenshot(const std::filesystem::path& file) {
    drawFrame();
    return IMG_SavePNG(surface_, file.c_str()) == 0;
}

}  // namespace platform
