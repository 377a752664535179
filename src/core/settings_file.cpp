/*
 * Moves settings, achievements and kill counts between the stored file and the game state. Values
 * are read through readFlag and readCount, which replace damaged ones before they reach the state.
 * Changes to the kill counts start from a fresh read of the file, not from the copy in state_.
 */
#include "core/settings_file.h"

#include <algorithm>
#include <cctype>

namespace core {

namespace {

constexpr const char* kMain = "main";
constexpr const char* kAchievements = "achievementy";
// No player kills a billion people; a larger stored count is damage.
constexpr long long kMaxCount = 1'000'000'000;

// N comes from the array itself, so a key added to one of the lists in names.h joins its sum
// without a change here.
template <size_t N>
int sumFlags(const platform::IniAccess& file, const AchievementKey (&keys)[N]) {
    int sum = 0;
    for (AchievementKey key : keys) sum += readFlag(file, kAchievements, key.value, 0);
    return sum;
}

bool allDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

int readFlag(const platform::IniAccess& file, const std::string& section, const std::string& key, int fallback) {
    // A missing value equals neither string and so gives the fallback, as does "01".
    auto value = file.get(section, key);
    if (value == "0") return 0;
    if (value == "1") return 1;
    return fallback;
}

long long readCount(const platform::IniAccess& file, const std::string& key) {
    auto value = file.get(kAchievements, key);
    // The length limit keeps std::stoll from overflowing. Ten digits are enough for kMaxCount, but
    // "9999999999" also has ten and is turned to 0 below.
    if (!value || !allDigits(*value) || value->size() > 10) return 0;
    long long n = std::stoll(*value);
    return n <= kMaxCount ? n : 0;
}

void SettingsFile::scrLoad(int phoneLanguage) {
    platform::IniAccess file(storage_);
    state_.zvuky = readFlag(file, kMain, "zvuky", 1);
    state_.vibrace = readFlag(file, kMain, "vibrace", 1);
    state_.vyskakovaciHlasky = readFlag(file, kMain, "vyskakovaciHlasky", 1);
    state_.jazyk = readFlag(file, kMain, "jazyk", phoneLanguage);
}

void SettingsFile::writeSetting(const std::string& key, int value) {
    platform::IniAccess file(storage_);
    file.set(kMain, key, std::to_string(value));
}

void SettingsFile::setAchievement(AchievementKey key) {
    platform::IniAccess file(storage_);
    file.set(kAchievements, key.value, "1");
}

void SettingsFile::recordKill() {
    platform::IniAccess file(storage_);
    // A damaged count reads as 0, so it starts again at 1 with this kill.
    state_.tvojeVrazdy = readCount(file, "tvojeVrazdy");
    state_.noveVrazdy = readCount(file, "noveVrazdy");
    file.set(kAchievements, "tvojeVrazdy", std::to_string(state_.tvojeVrazdy + 1));
    file.set(kAchievements, "noveVrazdy", std::to_string(state_.noveVrazdy + 1));
}

// Besides returning the sums, this refreshes both kill counts in state_.
Progress SettingsFile::readProgress() {
    platform::IniAccess file(storage_);
    Progress p;
    p.uspesneKonce = sumFlags(file, achievement::kSuccesses);
    p.slepeUlicky = sumFlags(file, achievement::kBlindAlleys);
    p.zadrzeni = sumFlags(file, achievement::kArrests);
    p.umrti = sumFlags(file, achievement::kDeaths);
    state_.tvojeVrazdy = readCount(file, "tvojeVrazdy");
    state_.noveVrazdy = readCount(file, "noveVrazdy");
    return p;
}

void SettingsFile::clearUploadedKills(long long uploaded) {
    platform::IniAccess file(storage_);
    // With 10 stored and 7 uploaded, 3 remain, so kills recorded during the upload are kept. The
    // floor of 0 covers a stored count smaller than the uploaded one.
    state_.noveVrazdy = std::max(0LL, readCount(file, "noveVrazdy") - uploaded);
    file.set(kAchievements, "noveVrazdy", std::to_string(state_.noveVrazdy));
}

}  // namespace core
