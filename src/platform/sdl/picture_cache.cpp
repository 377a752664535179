/*
 * Turns sprite frames into textures through a table keyed by file path, where a picture goes from
 * job to surface (`upload`), to a texture being filled (`building`), to the one drawn (`texture`).
 * A new scale, a new list of expected sprites or the listing of the library ranks the table again,
 * which drops what is over budget and gives the workers a new queue. Each frame then takes
 * finished surfaces, forces those it cannot draw without, and uploads others in rank order.
 * attach() must come before the first upload, while ranking and rasterising need no renderer.
 */
#include "platform/sdl/picture_cache.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace platform {

namespace {

// Textures kept at most: the whole library fits up to a 1440p window.
constexpr double kBudgetBytes = 512.0 * (1 << 20);
// Uploading finished pictures takes this long per frame at most (one slice
// at least), so a burst of them cannot push a frame over its time.
constexpr auto kUploadTimePerFrame = std::chrono::microseconds(2000);
constexpr int kSliceBytes = 256 * 1024;
// Rasterised pictures taken from the workers ahead of their upload.
constexpr size_t kUploadQueueBytes = 32u << 20;

size_t surfaceBytes(const SDL_Surface* s) { return static_cast<size_t>(s->pitch) * static_cast<size_t>(s->h); }

// Each side is rounded up, at four bytes a pixel: 100.5 x 40 at scale 2 is 201 x 80 pixels, 64320
// bytes.
double pixelBytes(double width, double height, double scale) {
    return std::ceil(width * scale) * std::ceil(height * scale) * 4;
}

}  // namespace

PictureCache::PictureCache(SpriteLibrary& sprites, bool ahead)
    : sprites_(sprites), ahead_(ahead && RasterWorkers::threaded()) {
    if (ahead_) workers_.start();
}

// If the query fails, `formats_` stays empty and startUpload() keeps each picture's own format.
void PictureCache::attach(SDL_Renderer* renderer) {
    renderer_ = renderer;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0)
        formats_.assign(info.texture_formats, info.texture_formats + info.num_texture_formats);
}

// Textures are destroyed here, so the cache has to go before its renderer does. Surfaces that
// finish after this take() are freed by the workers' own destructor.
PictureCache::~PictureCache() {
    for (auto& [file, e] : entries_) drop(e);
    for (auto& r : workers_.take()) SDL_FreeSurface(r.surface);
}

// Zeroed scales make hasCurrent() false, so a dropped picture is queued again once a later ranking
// wants it.
void PictureCache::drop(Entry& e) {
    if (e.texture) SDL_DestroyTexture(e.texture);
    if (e.building) SDL_DestroyTexture(e.building);
    if (e.upload) {
        uploadBytes_ -= surfaceBytes(e.upload);
        SDL_FreeSurface(e.upload);
    }
    e.texture = e.building = nullptr;
    e.upload = nullptr;
    e.textureScale = e.uploadScale = 0;
    e.uploadedRows = 0;
}

// The sprite needs at least one frame, as the clamp has no valid range otherwise. Growing the map
// does not move its elements, so an Entry reference or pointer stays good while others are added.
PictureCache::Entry& PictureCache::entry(const Sprite& sprite, int frame) {
    frame = std::clamp(frame, 0, static_cast<int>(sprite.frames.size()) - 1);
    const std::string& file = sprite.frames[static_cast<size_t>(frame)].native();
    auto [it, added] = entries_.try_emplace(file);
    Entry& e = it->second;
    if (added) {
        e.file = file;
        e.width = sprite.width;
        e.height = sprite.height;
        e.rank = SIZE_MAX;
    }
    return e;
}

void PictureCache::setScale(double scale) {
    if (scale == scale_) return;
    scale_ = scale;
    rank();
}

// The sprite pointers are kept and read again at each later ranking, so the sprites must outlive
// their place in this list.
void PictureCache::expect(const std::vector<const Sprite*>& nearestFirst) {
    if (!ahead_) return;
    expected_ = nearestFirst;
    rank();
}

// Reading every picture's size takes a few milliseconds, so not in the
// first frame.
void PictureCache::listLibrary() {
    libraryListed_ = true;
    for (const std::string& name : sprites_.names()) library_.push_back(&sprites_.get(name));
    rank();
}

// Orders every picture by how soon it is needed, keeps what fits the budget
// and queues what is not yet at the current scale.
void PictureCache::rank() {
    std::vector<Entry*> order;
    // SIZE_MAX marks an entry as not placed yet, so a sprite in both lists keeps its earlier
    // place: expected A, B and library C, A, B give A 0, B 1, C 2.
    for (auto& [file, e] : entries_) e.rank = SIZE_MAX;
    auto add = [&](Entry& e) {
        if (e.rank != SIZE_MAX) return;
        e.rank = order.size();
        order.push_back(&e);
    };
    for (const auto* list : {&expected_, &library_})
        for (const Sprite* s : *list)
            for (int f = 0; f < static_cast<int>(s->frames.size()); ++f) add(entry(*s, f));
    // Pictures in neither list come last, the most recently drawn first.
    std::vector<Entry*> rest;
    for (auto& [file, e] : entries_)
        if (e.rank == SIZE_MAX) rest.push_back(&e);
    std::sort(rest.begin(), rest.end(), [](Entry* a, Entry* b) { return a->lastDrawn > b->lastDrawn; });
    for (Entry* e : rest) add(*e);

    std::vector<RasterJob> jobs;
    double bytes = 0;
    for (Entry* e : order) {
        // The sum also counts pictures that are dropped, so once the budget is passed, those
        // further down are kept only if just drawn. With pictures of 1920 x 1080, 8294400 bytes
        // each, 64 fit and the 65th does not.
        bytes += pixelBytes(e->width, e->height, scale_);
        bool drawnJustNow = e->lastDrawn >= frame_ - 1;
        e->wanted = bytes <= kBudgetBytes || drawnJustNow;
        if (!e->wanted) {
            drop(*e);
            continue;
        }
        if (!hasCurrent(*e) && !e->unreadable) jobs.push_back(jobFor(*e));
    }
    // Passed on even when empty: queue() replaces what waits, which clears out jobs for an older
    // scale or for dropped pictures.
    workers_.queue(std::move(jobs));
}

// Owns the result's surface: it is either kept as the entry's `upload` or freed here.
void PictureCache::accept(RasterResult result) {
    auto it = entries_.find(result.job.file);
    if (it == entries_.end()) return SDL_FreeSurface(result.surface);
    Entry& e = it->second;
    if (!result.surface) {
        // This is never reset, so a file that failed once is not tried again at any scale.
        e.unreadable = true;
        return;
    }
    bool current = result.job.scale == scale_;
    // A picture at an older scale still serves while nothing else is there.
    bool better = current ? !hasCurrent(e) : !e.texture && !e.upload;
    if (!e.wanted || !better) return SDL_FreeSurface(result.surface);
    // A half-filled texture belongs to the surface being replaced, so both go and the rows start
    // again from 0.
    if (e.building) SDL_DestroyTexture(e.building);
    if (e.upload) {
        uploadBytes_ -= surfaceBytes(e.upload);
        SDL_FreeSurface(e.upload);
    }
    e.building = nullptr;
    uploadBytes_ += surfaceBytes(result.surface);
    e.upload = result.surface;
    e.uploadScale = result.job.scale;
    e.uploadedRows = 0;
}

void PictureCache::takeFinished(size_t maxBytes) {
    for (RasterResult& r : workers_.take(maxBytes)) accept(r);
}

// The texture that a rasterised picture goes into. The picture keeps its
// own format where the renderer takes it, as blending from another format
// may round differently.
void PictureCache::startUpload(Entry& e) {
    bool taken = formats_.empty() || std::find(formats_.begin(), formats_.end(), e.upload->format->format) != formats_.end();
    if (!taken) {
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(e.upload, formats_.front(), 0);
        if (!converted) throw AssetError{"cannot convert the picture " + e.file + ": " + SDL_GetError()};
        // The difference may be negative, but size_t wraps around and the sum still comes out
        // right, as in 100 + (30 - 50) = 80.
        uploadBytes_ += surfaceBytes(converted) - surfaceBytes(e.upload);
        SDL_FreeSurface(e.upload);
        e.upload = converted;
    }
    SDL_Surface* s = e.upload;
    e.building = SDL_CreateTexture(renderer_, s->format->format, SDL_TEXTUREACCESS_STATIC, s->w, s->h);
    if (!e.building) throw AssetError{"cannot make a texture of " + e.file + ": " + SDL_GetError()};
    SDL_SetTextureBlendMode(e.building, SDL_BLENDMODE_BLEND);
}

void PictureCache::uploadSlice(Entry& e) {
    if (!e.building) startUpload(e);
    SDL_Surface* s = e.upload;
    // A row of 1920 four-byte pixels is 7680 bytes, so a slice is 34 rows and a picture 1080 high
    // takes 32 slices. At least one row goes each time, however wide, so the upload always
    // advances.
    int rows = std::min(s->h - e.uploadedRows, std::max(1, kSliceBytes / s->pitch));
    SDL_Rect band{0, e.uploadedRows, s->w, rows};
    SDL_UpdateTexture(e.building, &band, static_cast<const Uint8*>(s->pixels) + e.uploadedRows * s->pitch, s->pitch);
    e.uploadedRows += rows;
    if (e.uploadedRows < s->h) return;
    // The old texture is replaced only now that the last row is in, so a partly filled one is
    // never drawn.
    if (e.texture) SDL_DestroyTexture(e.texture);
    e.texture = e.building;
    e.textureScale = e.uploadScale;
    e.building = nullptr;
    uploadBytes_ -= surfaceBytes(e.upload);
    SDL_FreeSurface(e.upload);
    e.upload = nullptr;
}

// Goes on from the rows already uploaded, and does nothing when no surface is pending, as for an
// unreadable file.
void PictureCache::completeUpload(Entry& e) {
    while (e.upload) uploadSlice(e);
}

// The test for no candidate yet is needed for pictures added since the last ranking: their rank is
// SIZE_MAX, which is below no other.
PictureCache::Entry* PictureCache::nextUpload() {
    Entry* next = nullptr;
    for (auto& [file, e] : entries_)
        if (e.upload && (!next || e.rank < next->rank)) next = &e;
    return next;
}

// A texture at an older scale, or a surface still being uploaded, counts as present; texture()
// completes the latter when it is drawn.
std::vector<RasterJob> PictureCache::missingOf(const std::vector<PictureRef>& drawn) {
    std::vector<RasterJob> missing;
    for (const PictureRef& p : drawn) {
        Entry& e = entry(*p.sprite, p.frame);
        RasterJob job = jobFor(e);
        bool listed = std::find(missing.begin(), missing.end(), job) != missing.end();
        if (!e.texture && !e.upload && !e.unreadable && !listed) missing.push_back(job);
    }
    // The largest first, so that it does not start last.
    std::sort(missing.begin(), missing.end(),
              [](const RasterJob& a, const RasterJob& b) { return a.width * a.height > b.width * b.height; });
    return missing;
}

void PictureCache::beginFrame(const std::vector<PictureRef>& drawn) {
    ++frame_;
    // The check keeps the unsigned subtraction from wrapping, since the queue can pass its limit:
    // take() returns one picture even if it is too large.
    if (uploadBytes_ < kUploadQueueBytes) takeFinished(kUploadQueueBytes - uploadBytes_);
    // Marked before anything missing is made, because accept() throws away results for entries
    // that are not wanted.
    for (const PictureRef& p : drawn) {
        Entry& e = entry(*p.sprite, p.frame);
        e.lastDrawn = frame_;
        e.wanted = true;
    }
    if (std::vector<RasterJob> missing = missingOf(drawn); !missing.empty()) {
        workers_.finish(missing);
        // Results come in the order they finished, so all are taken to be sure of reaching the
        // ones just forced.
        takeFinished(SIZE_MAX);
        for (const RasterJob& job : missing) completeUpload(entries_.at(job.file));
    }
    if (ahead_ && !libraryListed_ && frame_ > 1) listLibrary();
    // Without workers, the pictures at an older scale are made again one a
    // frame.
    if (!RasterWorkers::threaded()) workers_.runNext();
    auto until = std::chrono::steady_clock::now() + kUploadTimePerFrame;
    for (Entry* e = nextUpload(); e; e = nextUpload()) {
        uploadSlice(*e);
        if (std::chrono::steady_clock::now() >= until) break;
    }
}

// Also serves a picture that beginFrame() was not told of, making it on the spot. The cache keeps
// ownership, and a later upload or ranking may destroy the texture, so callers should ask again
// each frame.
SDL_Texture* PictureCache::texture(const Sprite& sprite, int frame) {
    Entry& e = entry(sprite, frame);
    e.lastDrawn = frame_;
    e.wanted = true;
    if (!e.texture && !e.upload && !e.unreadable) {
        workers_.finish({jobFor(e)});
        takeFinished(SIZE_MAX);
    }
    if (!e.texture) completeUpload(e);
    if (!e.texture) throw AssetError{"unreadable picture: " + e.file};
    return e.texture;
}

// Unlike entry(), it adds nothing to the table, so the queries built on it cannot change what is
// cached.
const PictureCache::Entry* PictureCache::find(const Sprite& sprite, int frame) const {
    frame = std::clamp(frame, 0, static_cast<int>(sprite.frames.size()) - 1);
    auto it = entries_.find(sprite.frames[static_cast<size_t>(frame)].native());
    return it == entries_.end() ? nullptr : &it->second;
}

bool PictureCache::sharp(const Sprite& sprite, int frame) const {
    const Entry* e = find(sprite, frame);
    return e && e->texture && e->textureScale == scale_;
}

// Both tests count: a new entry starts as wanted, but has no rank until rank() has placed it.
bool PictureCache::expected(const Sprite& sprite, int frame) const {
    const Entry* e = find(sprite, frame);
    return e && e->wanted && e->rank != SIZE_MAX;
}

size_t PictureCache::unfinished() const {
    size_t n = 0;
    for (const auto& [file, e] : entries_)
        if (e.wanted && e.textureScale != scale_ && !e.unreadable) ++n;
    return n;
}

}  // namespace platform
