#pragma once

#include <string>

#include "core/game_state.h"
#include "core/names.h"
#include "platform/ini_storage.h"

namespace core {

// Sums of the achievements found, by statistics group.
struct Progress {
    int uspesneKonce = 0;   // successful endings, of 2
    int slepeUlicky = 0;    // blind alleys, of 2
    int zadrzeni = 0;       // arrests, of 6
    int umrti = 0;          // player deaths, of 3
};

// data.dat: settings under [main], progress under [achievementy]. Every
// access opens the file, reads or writes, and closes it. A damaged value
// reads as its default; writes keep every other key the file holds.
class SettingsFile {
public:
    SettingsFile(platform::IniStorage& storage, GameState& state) : storage_(storage), state_(state) {}

    // Loads the four settings; `phoneLanguage` is the default language.
    void scrLoad(int phoneLanguage);
    void writeSetting(const std::string& key, int value);
    void setAchievement(AchievementKey key);
    void recordKill();
    Progress readProgress();
    // After a successful upload of `uploaded` kills: the new kills are the
    // stored ones beyond them, 0 once all are sent.
    void clearUploadedKills(long long uploaded);

private:
    platform::IniStorage& storage_;
    GameState& state_;
};

// A stored flag: "0" or "1", anything else is the default.
int readFlag(const platform::IniAccess& file, const std::string& section, const std::string& key, int fallback);
// A stored count: plain decimal digits within a sane range, else 0.
long long readCount(const platform::IniAccess& file, const std::string& key);

}  // namespace core
