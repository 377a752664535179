#pragma once

#include <string>

#include "core/game_state.h"
#include "core/names.h"
#include "core/text_table.h"
#include "platform/runtime.h"

namespace core {

// The forms in which the game speaks to the player, each gated by its
// setting: message, pop-up, question, vibrate, play.
class Feedback {
public:
    Feedback(platform::Runtime& runtime, const GameState& state, const TextTable& texts)
        : runtime_(runtime), state_(state), texts_(texts) {}

    Id message(int number);
    // Message `number` with a figure after it, the table's text unchanged.
    Id messageWithFigure(int number, long long figure);
    // Shown only while pop-up messages are on; none otherwise.
    Id popup(int number);
    Id question(int number);
    // Halts the game until the player dismisses it.
    void blocking(int number);
    void vibrate(int effect);
    void stopVibration();
    // Plays a sound as the game's sound table says: once or looped, at its
    // priority, and only while sounds are on unless it ignores the setting.
    void play(SoundName sound);
    // Plays a sound once whatever the sounds setting.
    void playUngated(SoundName sound);
    bool isPlaying(SoundName sound);
    void stop(SoundName sound);

private:
    const std::string& text(int number) const { return texts_.getText(number, state_.jazyk); }

    platform::Runtime& runtime_;
    const GameState& state_;
    const TextTable& texts_;
};

struct SoundInfo {
    SoundName name;
    bool loops;
    int priority;
    bool ignoresSetting;
};
// Every sound of the game.
extern const SoundInfo kSounds[14];
// The table's row of a sound; a sound missing from it is a fatal mistake.
const SoundInfo& soundInfo(SoundName name);

}  // namespace core
