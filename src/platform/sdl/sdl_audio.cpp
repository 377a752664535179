/*
 * Plays sounds by mixing a fixed set of voices in SDL's callback. play() fetches the converted
 * samples, has `channels_` choose a channel and fills that channel's voice; fill() then moves the
 * voice forward and frees it at its end. The two threads meet only in `voices_`, which the calling
 * side touches under the device lock, while the sound map and channel table stay on the calling
 * side.
 */
#include "platform/sdl/sdl_audio.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "platform/canvas.h"

namespace platform {

namespace {

// Holds the audio thread off the voices for as long as it lives.
class DeviceLock {
public:
    explicit DeviceLock(SDL_AudioDeviceID device) : device_(device) { SDL_LockAudioDevice(device_); }
    ~DeviceLock() { SDL_UnlockAudioDevice(device_); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    SDL_AudioDeviceID device_;
};

// A WAV file's samples in the device's format, or nothing when SDL cannot
// read or convert it. Converting once here keeps the audio thread to adding.
std::optional<std::vector<Uint8>> loadConverted(const std::filesystem::path& file, const SDL_AudioSpec& to) {
    SDL_AudioSpec from;
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(file.c_str(), &from, &data, &length)) return std::nullopt;
    // Owns the loaded buffer from here on, so each early return below frees it.
    std::unique_ptr<Uint8, decltype(&SDL_FreeWAV)> wav(data, SDL_FreeWAV);
    std::unique_ptr<SDL_AudioStream, decltype(&SDL_FreeAudioStream)> stream(
        SDL_NewAudioStream(from.format, from.channels, from.freq, to.format, to.channels, to.freq),
        SDL_FreeAudioStream);
    // The flush is needed for the end of the sound, as the stream may hold back its last samples
    // while it waits for more input.
    if (!stream || SDL_AudioStreamPut(stream.get(), data, static_cast<int>(length)) != 0 ||
        SDL_AudioStreamFlush(stream.get()) != 0)
        return std::nullopt;
    std::vector<Uint8> converted(static_cast<size_t>(SDL_AudioStreamAvailable(stream.get())));
    if (!converted.empty() &&
        SDL_AudioStreamGet(stream.get(), converted.data(), static_cast<int>(converted.size())) !=
            static_cast<int>(converted.size()))
        return std::nullopt;
    return converted;
}

}  // namespace

SdlAudio::SdlAudio(std::filesystem::path soundsDir) : dir_(std::move(soundsDir)) {
    SDL_AudioSpec wanted{};
    wanted.freq = 22050;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = &SdlAudio::fill;
    wanted.userdata = this;
    // The flags let the device differ from the request, so `played_`, not `wanted`, is the format
    // that sounds are converted to. At the requested rate 1024 frames last about 46 ms, roughly
    // the longest wait before a new sound is picked up.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &played_,
                                  SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_FORMAT_CHANGE |
                                      SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (device_ == 0) {
        std::fprintf(stderr, "dravenka: no audio device (%s); playing without sound\n", SDL_GetError());
        return;
    }
    // A device opens paused; from this call on fill() can run at any moment.
    SDL_PauseAudioDevice(device_, 0);
}

SdlAudio::~SdlAudio() {
    // Joins the audio thread, which must not outlive the samples it reads.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
}

// SDL calls this with the device lock held, which is what makes DeviceLock keep it out.
void SdlAudio::fill(void* self, Uint8* stream, int length) {
    auto& audio = *static_cast<SdlAudio*>(self);
    // SDL hands over the buffer as the last one left it.
    SDL_memset(stream, audio.played_.silence, static_cast<size_t>(length));
    for (Voice& v : audio.voices_) {
        Uint8* out = stream;
        size_t left = static_cast<size_t>(length);
        // A short loop can repeat within one buffer: 1500 bytes into 4096 go in as 1500, 1500 and
        // 1096, leaving `at` at 1096. A sound that does not loop gives up its voice at the end,
        // and the rest of the buffer keeps what is mixed there already.
        while (v.samples && left > 0) {
            size_t n = std::min(left, v.samples->size() - v.at);
            SDL_MixAudioFormat(out, v.samples->data() + v.at, audio.played_.format, static_cast<Uint32>(n),
                               SDL_MIX_MAXVOLUME);
            out += n;
            left -= n;
            v.at += n;
            if (v.at < v.samples->size()) continue;
            v.at = 0;
            if (!v.loop) v.samples = nullptr;
        }
    }
}

// Adding to the map moves no other element, so voices may go on reading their samples while a new
// sound loads, without the lock. With no device only the file's existence is checked, and an empty
// entry is stored.
const SdlAudio::Samples& SdlAudio::samples(const std::string& sound) {
    if (auto it = sounds_.find(sound); it != sounds_.end()) return it->second;
    auto file = dir_ / (sound + ".wav");
    if (!std::filesystem::exists(file)) throw AssetError{"missing sound: " + file.string()};
    Samples loaded;
    if (device_ != 0) {
        auto converted = loadConverted(file, played_);
        if (!converted) throw AssetError{"unreadable sound: " + file.string()};
        loaded = std::move(*converted);
    }
    return sounds_.emplace(sound, std::move(loaded)).first->second;
}

std::vector<bool> SdlAudio::busyChannels() {
    DeviceLock lock(device_);
    std::vector<bool> busy;
    for (const Voice& v : voices_) busy.push_back(v.samples != nullptr);
    return busy;
}

void SdlAudio::play(const std::string& sound, bool loop, int priority) {
    const Samples& s = samples(sound);
    // An empty sound would never reach its end, looping.
    if (device_ == 0 || s.empty()) return;
    // The lock is released between this look and the write below, but the audio thread can only
    // free voices in that time, so at worst a free channel is taken for busy.
    auto channel = channels_.choose(priority, busyChannels());
    if (!channel) return;
    {
        DeviceLock lock(device_);
        // Replaced as a whole under the lock, so fill() never meets new samples with the old
        // position.
        voices_[static_cast<size_t>(*channel)] = {&s, 0, loop};
    }
    channels_.assign(*channel, sound, priority);
}

bool SdlAudio::isPlaying(const std::string& sound) {
    if (device_ == 0) return false;
    DeviceLock lock(device_);
    // The voice has to be checked too, since a channel keeps its sound's name after fill() has
    // ended the voice.
    for (int c = 0; c < channels_.size(); ++c)
        if (voices_[static_cast<size_t>(c)].samples && channels_.soundOn(c) == sound) return true;
    return false;
}

// Ends every copy of the sound that is playing. The old position may stay, as play() sets it back
// to 0.
void SdlAudio::stop(const std::string& sound) {
    if (device_ == 0) return;
    DeviceLock lock(device_);
    for (int c = 0; c < channels_.size(); ++c)
        if (channels_.soundOn(c) == sound) voices_[static_cast<size_t>(c)].samples = nullptr;
}

void SdlAudio::stopAll() {
    if (device_ == 0) return;
    DeviceLock lock(device_);
    for (Voice& v : voices_) v.samples = nullptr;
}

}  // namespace platform
