#pragma once

#include <string>

#include "platform/services.h"

namespace platform {

class Dialogs;

// The sharing extension on a desktop: logging in asks the player in a
// prompt of its own, as a real login page would, and is under way
// ("PROCESSING") until he answers; a post opens the share page for its
// link in the browser.
class DesktopSharing final : public Sharing {
public:
    DesktopSharing(UrlOpener& urls, std::string sharePage, std::string language)
        : urls_(urls), sharePage_(std::move(sharePage)), czech_(language == "cs" || language == "sk") {}
    void attach(Dialogs& dialogs) { dialogs_ = &dialogs; }
    void init() override {}
    std::string status() override { return status_; }
    void login(const std::vector<std::string>& permissions) override;
    void dialog(const std::string& name, const std::vector<std::pair<std::string, std::string>>& fields) override;

private:
    UrlOpener& urls_;
    std::string sharePage_;
    bool czech_;
    Dialogs* dialogs_ = nullptr;
    std::string status_ = "IDLE";
};

}  // namespace platform
