/*
 * Sends the version request, judges a reply's number against a given version, and builds the store
 * page's address.
 */
#include "online/version_check.h"

#include <algorithm>
#include <cctype>

namespace online {

void startVersionCheck(core::Game& game) {
    game.state.getVerze = game.services().http.get(game.config().serverUrl + "/DRV1verze.php");
}

bool namesNewerVersion(int status, const std::string& body, int current) {
    if (status < 200 || status > 299 || body.empty()) return false;
    if (!std::all_of(body.begin(), body.end(), [](unsigned char c) { return std::isdigit(c); })) return false;
    // Leading zeros are dropped, so "0105" compares as 105, and "000" becomes empty, which is not
    // newer.
    std::string digits = body.substr(std::min(body.find_first_not_of('0'), body.size()));
    // At most nine digits reach stol, and 999999999 fits even a 32-bit long.
    if (digits.size() > 9) return true;
    return !digits.empty() && std::stol(digits) > current;
}

std::string storePage(const core::GameConfig& config) {
    return config.storeUrl + "/store/apps/details?id=" + config.storeId;
}

}  // namespace online
