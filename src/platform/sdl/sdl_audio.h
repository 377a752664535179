#pragma once

#include <SDL_mixer.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/audio_channels.h"
#include "platform/services.h"

namespace platform {

// Sounds through SDL2_mixer, from assets/sounds/<name>.wav. Without an audio
// device the game stays silent rather than failing.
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
    void preload(const std::string& sound) { chunk(sound); }

private:
    Mix_Chunk* chunk(const std::string& sound);
    std::vector<bool> busyChannels() const;

    std::filesystem::path dir_;
    bool open_ = false;
    ChannelTable channels_{8};
    std::map<std::string, Mix_Chunk*> chunks_;
};

}  // namespace platform
