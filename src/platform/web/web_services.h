#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/picture_shake.h"
#include "platform/sdl/desktop_sharing.h"
#include "platform/services.h"

namespace platform {

// GET through the browser's fetch. The browser runs the transfer; its reply
// waits in a queue until the next poll, so a step never waits for one.
class WebHttp final : public Http {
public:
    explicit WebHttp(int timeoutMs = 10000) : timeoutMs_(timeoutMs) {}
    Id get(const std::string& url) override;
    std::vector<HttpReply> poll() override;
    bool idle() const override { return inFlight_.empty(); }
    // A transfer has ended: the browser's callback hands its reply over.
    void arrived(int transfer, int status, const char* body);

private:
    int timeoutMs_;
    int lastTransfer_ = 0;
    std::map<int, Id> inFlight_;
    std::vector<HttpReply> arrived_;
};

// The Vibration API where the browser has it, else a shake of the picture.
class WebHaptics final : public Haptics {
public:
    void play(int effect) override;
    void stop() override;
    void shakeOffset(double& dx, double& dy) const;

private:
    PictureShake shake_;
};

// Web pages open in a new tab.
class WebUrlOpener final : public UrlOpener {
public:
    void open(const std::string& url) override;
};

// The browser's language, and the network as the browser's online state or,
// when the browser says it is offline, whether the game's server answers
// (the page checks every few seconds).
class WebPhone final : public Phone {
public:
    WebPhone();
    std::string languageCode() override { return language_; }
    bool networkUp() override;

private:
    std::string language_;
};

// Logging in asks the player as on the desktop; a post goes to the browser's
// share sheet (Web Share API) where there is one, else to the share page.
class WebSharing final : public Sharing {
public:
    WebSharing(UrlOpener& urls, std::string sharePage, std::string language)
        : page_(urls, std::move(sharePage), std::move(language)) {}
    void attach(Dialogs& dialogs) { page_.attach(dialogs); }
    void init() override { page_.init(); }
    std::string status() override { return page_.status(); }
    void login(const std::vector<std::string>& permissions) override { page_.login(permissions); }
    void dialog(const std::string& name, const std::vector<std::pair<std::string, std::string>>& fields) override;

private:
    DesktopSharing page_;
};

}  // namespace platform
