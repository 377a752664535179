/*
 * Passes jobs through three lists under one mutex: `waiting_` in order of need, `running_` while a
 * thread rasterises, and `done_` until take() hands the surfaces over. Worker threads, runNext()
 * and finish() all go through run(), so the calling thread can share the work. `wake_` tells
 * workers of new jobs, freed room or the end, and `doneCv_` tells finish() that a job has ended.
 */
#include "platform/sdl/raster_workers.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

// Finished pictures waiting for the render thread; past this the workers
// pause, so a burst of rasterising cannot pile up memory.
constexpr size_t kDoneBytesLimit = 96u << 20;

// The browser build has no threads: there every picture is rasterised on
// the render thread when it is needed, or by runNext().
int workerCount() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return 0;
#else
    // The count may be 0 when unknown, and 0 - 1 would wrap, hence the test. 0, 1 or 2 cores give
    // one worker, 4 give three, and 8 stop at the limit of four.
    unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 4u));
#endif
}

// The workers give way to the render thread and the GL driver's threads.
void lowerThisThreadsPriority() {
#ifdef __linux__
    // On Linux a thread id here changes that thread alone, not the whole process.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
}

size_t bytesOf(const SDL_Surface* s) { return s ? static_cast<size_t>(s->pitch) * static_cast<size_t>(s->h) : 0; }

RasterResult rasterise(const RasterJob& job) {
    RasterResult result{job, nullptr};
    int w = std::max(1, static_cast<int>(std::ceil(job.width * job.scale)));
    int h = std::max(1, static_cast<int>(std::ceil(job.height * job.scale)));
    SDL_RWops* rw = SDL_RWFromFile(job.file.c_str(), "rb");
    if (!rw) return result;
    result.surface = IMG_LoadSizedSVG_RW(rw, w, h);
    // The SVG loader leaves the stream open, so it is closed here whether or not loading worked.
    SDL_RWclose(rw);
    return result;
}

}  // namespace

RasterWorkers::~RasterWorkers() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    wake_.notify_all();
    // Joined before `done_` is emptied, as a worker in the middle of a job still adds its result.
    for (auto& t : threads_) t.join();
    for (auto& r : done_) SDL_FreeSurface(r.surface);
}

bool RasterWorkers::threaded() { return workerCount() > 0; }

// Needs no lock of its own: threads started while the caller holds the mutex just wait for it in
// work().
void RasterWorkers::start() {
    if (!threads_.empty()) return;
    for (int i = workerCount(); i > 0; --i) threads_.emplace_back([this] { work(); });
}

void RasterWorkers::runNext() {
    std::unique_lock lock(mutex_);
    if (waiting_.empty()) return;
    RasterJob job = std::move(waiting_.front());
    waiting_.pop_front();
    run(std::move(job), lock);
}

bool RasterWorkers::underWay(const RasterJob& job) const {
    return std::find(running_.begin(), running_.end(), job) != running_.end() ||
           std::any_of(done_.begin(), done_.end(), [&](const RasterResult& r) { return r.job == job; });
}

void RasterWorkers::queue(std::vector<RasterJob> inOrder) {
    {
        std::lock_guard lock(mutex_);
        waiting_.clear();
        for (RasterJob& job : inOrder)
            if (!underWay(job)) waiting_.push_back(std::move(job));
        if (!waiting_.empty()) start();
    }
    wake_.notify_all();
}

void RasterWorkers::putFirst(const std::vector<RasterJob>& jobs) {
    // Walked backwards because each push to the front reverses the order: jobs A, B with C, B
    // waiting give B, C and then A, B, C.
    for (auto job = jobs.rbegin(); job != jobs.rend(); ++job) {
        if (auto queued = std::find(waiting_.begin(), waiting_.end(), *job); queued != waiting_.end())
            waiting_.erase(queued);
        else if (underWay(*job))
            continue;
        waiting_.push_front(*job);
    }
    start();
    wake_.notify_all();
}

// Enters and leaves with the lock held, and lets it go only while rasterising. The job moves from
// `running_` to `done_` under one hold of the lock, so underWay() never misses it in between.
void RasterWorkers::run(RasterJob job, std::unique_lock<std::mutex>& lock) {
    running_.push_back(job);
    lock.unlock();
    RasterResult result = rasterise(job);
    lock.lock();
    running_.erase(std::find(running_.begin(), running_.end(), job));
    doneBytes_ += bytesOf(result.surface);
    done_.push_back(result);
    doneCv_.notify_all();
}

void RasterWorkers::work() {
    lowerThisThreadsPriority();
    std::unique_lock lock(mutex_);
    for (;;) {
        // The memory limit is checked before a job is taken, so jobs already running can still
        // push the total past it.
        wake_.wait(lock, [this] { return stopping_ || (!waiting_.empty() && doneBytes_ < kDoneBytesLimit); });
        if (stopping_) return;
        RasterJob job = std::move(waiting_.front());
        waiting_.pop_front();
        run(std::move(job), lock);
    }
}

// The limit on finished pictures is not applied here: workers paused by it wait for a take() that
// may have to come from this very thread.
void RasterWorkers::finish(const std::vector<RasterJob>& jobs) {
    std::unique_lock lock(mutex_);
    putFirst(jobs);
    for (;;) {
        auto mine = std::find_first_of(waiting_.begin(), waiting_.end(), jobs.begin(), jobs.end());
        if (mine != waiting_.end()) {
            RasterJob job = std::move(*mine);
            waiting_.erase(mine);
            run(std::move(job), lock);
            continue;
        }
        bool anyRunning = std::find_first_of(running_.begin(), running_.end(), jobs.begin(), jobs.end()) != running_.end();
        if (!anyRunning) return;
        // The wake may be for someone else's job, so the loop looks at both lists again.
        doneCv_.wait(lock);
    }
}

std::vector<RasterResult> RasterWorkers::take(size_t maxBytes) {
    std::vector<RasterResult> out;
    {
        std::lock_guard lock(mutex_);
        size_t taken = 0, bytes = 0;
        // With a limit of 32 and results of 10, 20 and 8, the first two go and the third stays.
        // The first goes whatever its size, so an oversized picture cannot block the queue.
        while (taken < done_.size() && (taken == 0 || bytes + bytesOf(done_[taken].surface) <= maxBytes))
            bytes += bytesOf(done_[taken++].surface);
        out.assign(done_.begin(), done_.begin() + static_cast<std::ptrdiff_t>(taken));
        done_.erase(done_.begin(), done_.begin() + static_cast<std::ptrdiff_t>(taken));
        doneBytes_ -= bytes;
    }
    wake_.notify_all();
    return out;
}

}  // namespace platform
