#pragma once

#include <SDL_audio.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/audio_channels.h"
#include "platform/services.h"

namespace platform {

// Sounds from assets/sounds/<name>.wav, converted once to the device's format
// and mixed on SDL's audio thread. Without an audio device the game stays
// silent rather than failing.
class SdlAudio final : public Audio {
public:
    explicit SdlAudio(std::filesystem::path soundsDir);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    void play(const std::string& sound, bool loop, int priority) override;
    bool isPlaying(const std::string& sound) override;
    void stop(const std::string& sound) override;
    void stopAll() override;
    // Loads every sound now, so a missing file is reported at start-up.
    void preload(const std::string& sound) { samples(sound); }

private:
    using Samples = std::vector<Uint8>;
    // A channel as the audio thread plays it; free while it has no samples.
    struct Voice {
        const Samples* samples = nullptr;
        size_t at = 0;  // bytes already played
        bool loop = false;
    };

    static void fill(void* self, Uint8* stream, int length);
    const Samples& samples(const std::string& sound);
    std::vector<bool> busyChannels();

    std::filesystem::path dir_;
    SDL_AudioDeviceID device_ = 0;  // 0 when there is no audio device
    SDL_AudioSpec played_{};        // what the device plays, as SDL gave it
    ChannelTable channels_{8};
    std::vector<Voice> voices_ = std::vector<Voice>(static_cast<size_t>(channels_.size()));  // under the device's lock
    // Never erased before the device is closed, so the voices' pointers hold.
    std::map<std::string, Samples> sounds_;
};

}  // namespace platform
