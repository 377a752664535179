#include "core/feedback.h"

namespace core {

const SoundInfo kSounds[14] = {
    {"sndSrubovani", false, 0, false},  {"sndNabiti", false, 0, true},    {"sndMagnum", false, 0, false},
    {"sndSvunk", false, 0, false},      {"sndRozbitaHlava", false, 0, false}, {"sndPiti", false, 0, false},
    {"sndSirky", false, 0, false},      {"sndBrokovnice", false, 0, false}, {"sndPatrony", false, 0, false},
    {"sndAlarm", true, 0, true},        {"sndRozbiteSklo", false, 1, true}, {"sndTlumic", false, 0, false},
    {"sndPistole", false, 0, false},    {"sndVyvuch", false, 0, false},
};

const SoundInfo* findSound(const std::string& name) {
    for (const auto& s : kSounds)
        if (name == s.name) return &s;
    return nullptr;
}

Id Feedback::message(int number) { return runtime_.dialogs().message(text(number), number); }

Id Feedback::popup(int number) { return state_.vyskakovaciHlasky ? message(number) : Id{}; }

Id Feedback::question(int number) { return runtime_.dialogs().question(text(number), number); }

void Feedback::blocking(int number) { runtime_.dialogs().blocking(text(number), number); }

void Feedback::vibrate(int effect) {
    if (state_.vibrace) runtime_.services().haptics.play(effect);
}

void Feedback::stopVibration() { runtime_.services().haptics.stop(); }

void Feedback::play(const std::string& sound) {
    const SoundInfo* info = findSound(sound);
    if (!info || (!info->ignoresSetting && !state_.zvuky)) return;
    runtime_.services().audio.play(sound, info->loops, info->priority);
}

void Feedback::playUngated(const std::string& sound) {
    if (const SoundInfo* info = findSound(sound)) runtime_.services().audio.play(sound, info->loops, info->priority);
}

bool Feedback::isPlaying(const std::string& sound) { return runtime_.services().audio.isPlaying(sound); }

void Feedback::stop(const std::string& sound) { runtime_.services().audio.stop(sound); }

}  // namespace core
