#pragma once

#include <SDL.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// One SVG file to rasterise at `scale` real pixels per logical pixel, the
// picture being `width` x `height` logical pixels.
struct RasterJob {
    std::string file;
    double width = 0, height = 0;
    double scale = 1;
    bool operator==(const RasterJob& other) const { return file == other.file && scale == other.scale; }
};

// A finished job: the picture, or no surface when the file could not be
// read.
struct RasterResult {
    RasterJob job;
    SDL_Surface* surface = nullptr;
};

// Threads that rasterise SVG pictures into surfaces, taking queued jobs in
// order. Only surfaces are made here; textures belong to the render thread.
// The threads start with the first job unless started before, so a run that
// never draws has none. Where there are no threads (threaded() is false),
// the jobs run only on the caller's thread, in finish() and runNext().
class RasterWorkers {
public:
    RasterWorkers() = default;
    ~RasterWorkers();
    RasterWorkers(const RasterWorkers&) = delete;
    RasterWorkers& operator=(const RasterWorkers&) = delete;

    static bool threaded();
    void start();
    // Runs the first waiting job on this thread.
    void runNext();
    // Replaces the waiting jobs; jobs already running finish, and are not
    // queued again, nor are finished ones not yet taken.
    void queue(std::vector<RasterJob> inOrder);
    // Returns once each of `jobs` is done (hurried), running them on this
    // thread too rather than only waiting for the workers.
    void finish(const std::vector<RasterJob>& jobs);
    // Finished jobs in the order they finished, as many as fit in `maxBytes`
    // (one at least); the caller owns their surfaces. The workers pause
    // while too many finished pictures wait here.
    std::vector<RasterResult> take(size_t maxBytes = SIZE_MAX);

private:
    void work();
    // With the lock held:
    bool underWay(const RasterJob& job) const;  // running, or finished and not taken
    void putFirst(const std::vector<RasterJob>& jobs);
    void run(RasterJob job, std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable wake_;   // for the workers: a job, room or the end
    std::condition_variable doneCv_; // for finish(): a job ended
    std::deque<RasterJob> waiting_;
    std::vector<RasterJob> running_;
    std::vector<RasterResult> done_;
    size_t doneBytes_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace platform
