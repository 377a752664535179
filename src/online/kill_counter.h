#pragma once

#include <string>

#include "core/game.h"

namespace online {

// The world-wide kill total on the game's server.
std::string killTotalUrl(const core::GameConfig& config);
// The upload of `newKills`: the count as plain decimal digits and the SHA-1
// of those digits followed directly by the upload secret.
std::string killUploadUrl(const core::GameConfig& config, long long newKills);

// Only a 2xx reply is an answer: an error page is not a total, and a refused
// upload must not drop the player's kills.
inline bool isAnswer(int status) { return status >= 200 && status <= 299; }

inline constexpr size_t kMaxTotalLength = 10;

}  // namespace online
