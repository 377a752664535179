#include "platform/sdl/desktop_sharing.h"

namespace platform {

void DesktopSharing::login(const std::vector<std::string>&) { status_ = "AUTHORISED"; }

void DesktopSharing::dialog(const std::string&, const std::vector<std::pair<std::string, std::string>>& fields) {
    for (const auto& [key, value] : fields)
        if (key == "link") urls_.open(value);
}

}  // namespace platform
