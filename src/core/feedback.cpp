/*
 * Turns message numbers and sound names into calls on the runtime's dialogs, haptics and audio.
 * Language and settings are read from the shared state at the moment of each call, so a change
 * counts from the next call on. Every sound call looks its name up in kSounds first, so even
 * asking whether an unlisted sound is playing is fatal.
 */
#include "core/feedback.h"

#include <cstring>

#include "platform/fatal.h"

namespace core {

// Columns are name, loops, priority, ignoresSetting. A missing row would leave a null name, which
// strcmp in soundInfo must not be given.
const SoundInfo kSounds[14] = {
    {sound::sndSrubovani, false, 0, false},  {sound::sndNabiti, false, 0, true},    {sound::sndMagnum, false, 0, false},
    {sound::sndSvunk, false, 0, false},      {sound::sndRozbitaHlava, false, 0, false}, {sound::sndPiti, false, 0, false},
    {sound::sndSirky, false, 0, false},      {sound::sndBrokovnice, false, 0, false}, {sound::sndPatrony, false, 0, false},
    {sound::sndAlarm, true, 0, true},        {sound::sndRozbiteSklo, false, 1, true}, {sound::sndTlumic, false, 0, false},
    {sound::sndPistole, false, 0, false},    {sound::sndVyvuch, false, 0, false},
};

const SoundInfo& soundInfo(SoundName name) {
    for (const auto& s : kSounds)
        if (std::strcmp(name.value, s.name.value) == 0) return s;
    platform::fatal(std::string("no sound named ") + name.value);
}

Id Feedback::message(int number) { return runtime_.dialogs().message(text(number), number); }

// A text "Kills" with figure 12 is shown as "Kills (12)".
Id Feedback::messageWithFigure(int number, long long figure) {
    return runtime_.dialogs().message(text(number) + " (" + std::to_string(figure) + ")", number);
}

Id Feedback::popup(int number) { return state_.vyskakovaciHlasky ? message(number) : Id{}; }

Id Feedback::question(int number) { return runtime_.dialogs().question(text(number), number); }

void Feedback::blocking(int number) { runtime_.dialogs().blocking(text(number), number); }

void Feedback::vibrate(int effect) {
    if (state_.vibrace) runtime_.services().haptics.play(effect);
}

// Not gated by vibrace, so a vibration already running can be stopped after the setting goes off.
void Feedback::stopVibration() { runtime_.services().haptics.stop(); }

void Feedback::play(SoundName sound) {
    const SoundInfo& info = soundInfo(sound);
    if (!info.ignoresSetting && !state_.zvuky) return;
    runtime_.services().audio.play(sound.value, info.loops, info.priority);
}

// Skips only the zvuky test; looping still follows the table, so sndAlarm would loop here too.
void Feedback::playUngated(SoundName sound) {
    const SoundInfo& info = soundInfo(sound);
    runtime_.services().audio.play(sound.value, info.loops, info.priority);
}

bool Feedback::isPlaying(SoundName sound) { return runtime_.services().audio.isPlaying(soundInfo(sound).name.value); }

void Feedback::stop(SoundName sound) { runtime_.services().audio.stop(soundInfo(sound).name.value); }

}  // namespace core
