/*
 * Shares posts by opening a web page, after the player has agreed in one of the game's own
 * dialogs. The status moves from PROCESSING to AUTHORISED or IDLE with the answer, and only
 * AUTHORISED lets a feed post through.
 */
#include "platform/sdl/desktop_sharing.h"

#include <cctype>
#include <cstdio>

#include "platform/dialogs.h"

namespace platform {

namespace {

std::string urlEncode(const std::string& text) {
    std::string out;
    char hex[4];
    // Bytes are taken as unsigned because isalnum must not get negative values; a space becomes
    // %20.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace

void DesktopSharing::login(const std::vector<std::string>& permissions) {
    // Asking again once authorised is allowed, and a No then withdraws the permission.
    if (!dialogs_ || status_ == "PROCESSING") return;
    status_ = "PROCESSING";
    std::string what = permissions.empty() ? "" : " (" + permissions.front() + ")";
    std::string prompt = czech_ ? "Povolit hře Dravenka 1 přidávat příspěvky na tvou zeď" + what + "?"
                                : "Allow Dravenka 1 to add posts to your feed" + what + "?";
    dialogs_->ownQuestion(prompt, [this](DialogStatus answer) {
        status_ = answer == DialogStatus::Yes ? "AUTHORISED" : "IDLE";
    });
}

void DesktopSharing::dialog(const std::string& name, const std::vector<std::pair<std::string, std::string>>& fields) {
    if (name != "feed" || status_ != "AUTHORISED") return;
    std::string query;
    for (const auto& [key, value] : fields) {
        if (value.empty()) continue;
        // Empty values are left out: a = "x y", b = "", c = "1" gives ?a=x%20y&c=1. Keys are not
        // encoded.
        query += (query.empty() ? "?" : "&") + key + "=" + urlEncode(value);
    }
    urls_.open(sharePage_ + query);
}

}  // namespace platform
