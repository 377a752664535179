/*
 * Builds the addresses for reading and raising the kill total: both use one page, and the upload
 * adds the count and its hash as a query.
 */
#include "online/kill_counter.h"

namespace online {

std::string killTotalUrl(const core::GameConfig& config) { return config.serverUrl + "/vrazdy.php"; }

std::string killUploadUrl(const core::GameConfig& config, long long newKills) {
    std::string n = std::to_string(newKills);
    return killTotalUrl(config) + "?vrazd=" + n + "&hash=" + platform::sha1Hex(n + config.uploadSecret);
}

}  // namespace online
