#pragma once

#include <SDL.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/curl_http.h"
#include "platform/headless/recording_services.h"
#include "platform/headless/temporary_folder.h"
#include "platform/ini_storage.h"
#include "platform/runtime.h"
#include "platform/sdl/sdl_canvas.h"

namespace platform {

struct HeadlessOptions {
    std::filesystem::path assetsDir;
    std::filesystem::path dataDir;  // empty: a new temporary folder, removed when the run ends
    std::string phoneLanguage = "en";
    bool offline = false;
    std::string serverUrl;  // non-empty: requests go out for real
    std::vector<FontSpec> fonts;
    LineTranscript::Sink sink;  // where transcript lines go
    // Rasterise pictures ahead of need on worker threads, as the window does
    // (for measuring); otherwise a frame makes only the pictures it draws.
    bool picturesAhead = false;
};

// The recording platform: no window, no sound device, no network unless a
// server is given. Draws with SDL's software renderer into an off-screen
// picture, so a screenshot shows what the window would.
class HeadlessPlatform {
public:
    explicit HeadlessPlatform(HeadlessOptions options);
    ~HeadlessPlatform();
    HeadlessPlatform(const HeadlessPlatform&) = delete;
    HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;

    Runtime& runtime() { return *runtime_; }
    HeadlessPhone& phone() { return phone_; }
    HeadlessSharing& sharing() { return sharing_; }
    HeldHttp* heldHttp() { return held_.get(); }
    Http& http() { return held_ ? static_cast<Http&>(*held_) : *http_; }
    IniStorage& storage() { return *storage_; }
    const std::filesystem::path& dataDir() const { return dataDir_; }
    void record(std::string_view event, std::string_view fields) { transcript_.record(event, fields); }
    // Draws the current frame off-screen.
    void drawFrame();
    // Draws the current frame and writes it as a PNG; false when it cannot.
    bool screenshot(const std::filesystem::path& file);
    const SdlCanvas& canvas() const { return *canvas_; }

private:
    HeadlessOptions options_;
    std::unique_ptr<TemporaryFolder> temporaryFolder_;  // the data folder when none is given; goes last
    std::filesystem::path dataDir_;
    Runtime* runtimeForSteps_ = nullptr;
    LineTranscript transcript_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SpriteLibrary sprites_;
    std::unique_ptr<SdlCanvas> canvas_;
    HeadlessAudio audio_;
    HeadlessHaptics haptics_;
    std::unique_ptr<HeldHttp> held_;
    std::unique_ptr<Http> http_;
    HeadlessUrlOpener urls_;
    HeadlessPhone phone_;
    HeadlessSharing sharing_;
    std::unique_ptr<IniStorage> storage_;
    std::unique_ptr<Runtime> runtime_;
};

}  // namespace platform
