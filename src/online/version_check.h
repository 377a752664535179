#pragma once

#include <string>

#include "core/game.h"

namespace online {

inline constexpr const char* kVersionName = "1.0.5";
inline constexpr int kVersionCode = 104;

// Sends the version request; its id goes to `getVerze`.
void startVersionCheck(core::Game& game);

// Whether a version reply names a newer version than `current`. Only a
// successful reply (2xx) whose body is plain decimal digits counts; a number
// too large for any integer is newer than anything.
bool namesNewerVersion(int status, const std::string& body, int current);

// The game's page in the app store.
std::string storePage(const core::GameConfig& config);

}  // namespace online
