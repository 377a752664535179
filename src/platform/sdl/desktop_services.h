#pragma once

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/picture_shake.h"
#include "platform/services.h"

namespace platform {

// Haptics on a desktop: a connected controller's rumble, otherwise a short
// shake of the picture that matches the effect.
class DesktopHaptics final : public Haptics {
public:
    void play(int effect) override;
    void stop() override;
    // Offset of the picture for the shake now, in logical pixels.
    void shakeOffset(double& dx, double& dy) const;

private:
    SDL_GameController* controller();
    SDL_GameController* controller_ = nullptr;
    PictureShake shake_;
};

class DesktopUrlOpener final : public UrlOpener {
public:
    void open(const std::string& url) override;
};

// The network counts as up when a network interface other than loopback is
// up, or when the game's server accepts a connection (so a machine that can
// reach a local server is online). Checked on a background thread every few
// seconds; `forcedOffline` keeps it down.
class DesktopPhone final : public Phone {
public:
    DesktopPhone(std::string language, std::string serverUrl, bool forcedOffline);
    ~DesktopPhone() override;
    std::string languageCode() override { return language_; }
    bool networkUp() override { return up_; }

private:
    void probeLoop();
    bool probe() const;

    std::string language_;
    std::string host_;
    int port_ = 80;
    bool forcedOffline_;
    std::atomic<bool> up_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread prober_;
};

}  // namespace platform
