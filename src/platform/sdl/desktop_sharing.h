#pragma once

#include "platform/services.h"

namespace platform {

// The sharing extension on a desktop.
class DesktopSharing final : public Sharing {
public:
    explicit DesktopSharing(UrlOpener& urls) : urls_(urls) {}
    void init() override {}
    std::string status() override { return status_; }
    void login(const std::vector<std::string>& permissions) override;
    void dialog(const std::string& name, const std::vector<std::pair<std::string, std::string>>& fields) override;

private:
    UrlOpener& urls_;
    std::string status_ = "IDLE";
};

}  // namespace platform
