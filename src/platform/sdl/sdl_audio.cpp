#include "platform/sdl/sdl_audio.h"

#include <cstdio>

#include "platform/canvas.h"

namespace platform {

SdlAudio::SdlAudio(std::filesystem::path soundsDir) : dir_(std::move(soundsDir)) {
    if (Mix_OpenAudio(22050, AUDIO_S16SYS, 2, 1024) == 0) {
        open_ = true;
        Mix_AllocateChannels(channels_.size());
    } else {
        std::fprintf(stderr, "dravenka: no audio device (%s); playing without sound\n", Mix_GetError());
    }
}

SdlAudio::~SdlAudio() {
    if (!open_) return;
    Mix_HaltChannel(-1);
    for (auto& [name, c] : chunks_) Mix_FreeChunk(c);
    Mix_CloseAudio();
}

Mix_Chunk* SdlAudio::chunk(const std::string& sound) {
    if (auto it = chunks_.find(sound); it != chunks_.end()) return it->second;
    auto file = dir_ / (sound + ".wav");
    if (!std::filesystem::exists(file)) throw AssetError{"missing sound: " + file.string()};
    Mix_Chunk* c = nullptr;
    if (open_) {
        c = Mix_LoadWAV(file.c_str());
        if (!c) throw AssetError{"unreadable sound: " + file.string()};
    }
    chunks_[sound] = c;
    return c;
}

std::vector<bool> SdlAudio::busyChannels() const {
    std::vector<bool> busy;
    for (int c = 0; c < channels_.size(); ++c) busy.push_back(Mix_Playing(c) != 0);
    return busy;
}

void SdlAudio::play(const std::string& sound, bool loop, int priority) {
    Mix_Chunk* c = chunk(sound);
    if (!open_) return;
    auto channel = channels_.choose(priority, busyChannels());
    if (!channel) return;
    Mix_HaltChannel(*channel);
    if (Mix_PlayChannel(*channel, c, loop ? -1 : 0) >= 0) channels_.assign(*channel, sound, priority);
}

bool SdlAudio::isPlaying(const std::string& sound) {
    if (!open_) return false;
    for (int c = 0; c < channels_.size(); ++c)
        if (Mix_Playing(c) && channels_.soundOn(c) == sound) return true;
    return false;
}

void SdlAudio::stop(const std::string& sound) {
    if (!open_) return;
    for (int c = 0; c < channels_.size(); ++c)
        if (Mix_Playing(c) && channels_.soundOn(c) == sound) Mix_HaltChannel(c);
}

void SdlAudio::stopAll() {
    if (open_) Mix_HaltChannel(-1);
}

}  // namespace platform
