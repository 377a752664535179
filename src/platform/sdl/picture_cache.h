#pragma once

#include <SDL.h>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/canvas.h"
#include "platform/sdl/raster_workers.h"

namespace platform {

// The sprites' frames as textures at the window's pixel scale, rasterised
// away from the frame by RasterWorkers and uploaded a slice per frame, so
// that no frame waits for a picture it could have had earlier:
// - ahead of need (when `ahead`): the current scene's pictures, then those
//   of the scenes one exit away, then every other picture of the library,
//   as far as the memory budget goes;
// - a frame that draws pictures never made has them made together;
// - after the scale changes, each picture is drawn as it was, scaled, until
//   the one at the new scale is ready.
// Without threads (the browser build) nothing is made ahead: a frame makes
// the pictures it lacks, and after a scale change one picture a frame is
// made again. Only the render thread calls it. It rasterises before it has a renderer,
// and uploads once it has one.
class PictureCache {
public:
    PictureCache(SpriteLibrary& sprites, bool ahead);
    ~PictureCache();
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    void attach(SDL_Renderer* renderer);
    void setScale(double scale);
    void expect(const std::vector<const Sprite*>& nearestFirst);
    // Makes what `drawn` lacks, then uploads finished pictures for a while.
    void beginFrame(const std::vector<PictureRef>& drawn);
    // The frame's texture, at an older scale while the new one is not ready;
    // made now if there is none. Throws AssetError for an unreadable file.
    SDL_Texture* texture(const Sprite& sprite, int frame);

    // Whether the frame has its texture at the current scale.
    bool sharp(const Sprite& sprite, int frame) const;
    // Whether the frame is among the pictures made ahead of need.
    bool expected(const Sprite& sprite, int frame) const;
    // Pictures wanted that are not yet at the current scale.
    size_t unfinished() const;

private:
    struct Entry {
        std::string file;
        double width = 0, height = 0;  // logical pixels
        size_t rank = 0;               // place in the order of need
        bool wanted = true;            // within the budget, or drawn
        SDL_Texture* texture = nullptr;
        double textureScale = 0;
        SDL_Surface* upload = nullptr;  // rasterised, its rows going into `building`
        SDL_Texture* building = nullptr;
        double uploadScale = 0;
        int uploadedRows = 0;
        bool unreadable = false;
        long lastDrawn = -1;
    };

    Entry& entry(const Sprite& sprite, int frame);
    const Entry* find(const Sprite& sprite, int frame) const;
    RasterJob jobFor(const Entry& e) const { return {e.file, e.width, e.height, scale_}; }
    bool hasCurrent(const Entry& e) const { return e.textureScale == scale_ || (e.upload && e.uploadScale == scale_); }
    void rank();
    void listLibrary();
    void accept(RasterResult result);
    void takeFinished(size_t maxBytes);
    // The jobs for what `drawn` has no picture of, the largest first.
    std::vector<RasterJob> missingOf(const std::vector<PictureRef>& drawn);
    void startUpload(Entry& e);
    void uploadSlice(Entry& e);
    void completeUpload(Entry& e);
    void drop(Entry& e);
    Entry* nextUpload();

    SDL_Renderer* renderer_ = nullptr;
    std::vector<Uint32> formats_;  // those the renderer's textures take
    SpriteLibrary& sprites_;
    bool ahead_;
    RasterWorkers workers_;
    double scale_ = 1;
    long frame_ = 0;
    size_t uploadBytes_ = 0;  // rasterised pictures not yet uploaded
    std::vector<const Sprite*> expected_;
    std::vector<const Sprite*> library_;  // every sprite, listed after the first frame
    bool libraryListed_ = false;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace platform
