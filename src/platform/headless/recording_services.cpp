/*
 * Stands in for the phone's services by writing each call to the transcript and keeping just
 * enough state to answer questions about it. Sounds run on a table of channels: play fills a slot
 * with a name and the seconds left, advance counts those down, and an empty name marks a free
 * slot. Requests pass through two queues, from get to pending, by replyOldest to ready, and out
 * through poll.
 */
#include "platform/headless/recording_services.h"

#include <fstream>

#include "platform/canvas.h"

namespace platform {

namespace {

// Length in seconds of a PCM WAV file, from its header.
double wavSeconds(const std::filesystem::path& file) {
    // The header is 12 bytes, then chunks follow, each with a 4-byte name and a 4-byte size. The
    // length is data size over byte rate: 88200 bytes at 44100 a second give 2 seconds. A file
    // that ends before its data chunk throws.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw AssetError{"missing sound: " + file.string()};
    char riff[12];
    if (!in.read(riff, 12) || std::string(riff, 4) != "RIFF") throw AssetError{"unreadable sound: " + file.string()};
    std::uint32_t byteRate = 0;
    for (;;) {
        char id[4];
        std::uint32_t size = 0;
        if (!in.read(id, 4) || !in.read(reinterpret_cast<char*>(&size), 4))
            throw AssetError{"unreadable sound: " + file.string()};
        std::string chunk(id, 4);
        if (chunk == "fmt ") {
            std::string fmt(size, '\0');
            in.read(fmt.data(), size);
            // The byte rate sits 8 bytes into the format chunk, so a chunk under 12 bytes leaves
            // it at 0, and the data chunk then throws instead of dividing by zero.
            if (size >= 12) byteRate = *reinterpret_cast<const std::uint32_t*>(fmt.data() + 8);
        } else if (chunk == "data") {
            if (byteRate == 0) throw AssetError{"unreadable sound: " + file.string()};
            return static_cast<double>(size) / byteRate;
        } else {
            // Chunks are padded to an even length: one of 5 bytes takes 6.
            in.seekg(size + (size & 1), std::ios::cur);
        }
    }
}

std::string jsonArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + jsonString(items[i]);
    return out + "]";
}

}  // namespace

double HeadlessAudio::lengthOf(const std::string& sound) {
    if (auto it = lengths_.find(sound); it != lengths_.end()) return it->second;
    // The file is measured before the map entry is made, so a missing sound throws and caches
    // nothing.
    return lengths_[sound] = wavSeconds(dir_ / (sound + ".wav"));
}

std::vector<bool> HeadlessAudio::busyChannels() const {
    std::vector<bool> busy;
    for (const auto& p : playing_) busy.push_back(!p.sound.empty());
    return busy;
}

void HeadlessAudio::play(const std::string& sound, bool loop, int priority) {
    // Measured before a channel is sought, so a missing file throws even when no channel would be
    // given.
    double length = lengthOf(sound);
    auto channel = channels_.choose(priority, busyChannels());
    if (!channel) return;
    // Replaces whatever the slot held without a sound-stop line. A loop gets -1, which advance
    // never counts down.
    playing_[static_cast<size_t>(*channel)] = {sound, loop ? -1 : length};
    channels_.assign(*channel, sound, priority);
    transcript_.record("sound", sound + (loop ? " loop" : "") + " priority=" + std::to_string(priority));
}

bool HeadlessAudio::isPlaying(const std::string& sound) {
    for (const auto& p : playing_)
        if (p.sound == sound) return true;
    return false;
}

// Frees every channel with this sound, but records one line for them all, and none if it was not
// playing.
void HeadlessAudio::stop(const std::string& sound) {
    bool stopped = false;
    for (auto& p : playing_) {
        if (p.sound != sound) continue;
        p = {};
        stopped = true;
    }
    if (stopped) transcript_.record("sound-stop", sound);
}

void HeadlessAudio::stopAll() {
    // The name is copied because stop clears the slot it came from while still comparing names
    // with it.
    for (auto& p : playing_)
        if (!p.sound.empty()) stop(std::string(p.sound));
}

// A sound with 0.5 seconds left is freed by an advance of 0.5. Running out this way records
// nothing.
void HeadlessAudio::advance(double seconds) {
    for (auto& p : playing_) {
        if (p.sound.empty() || p.left < 0) continue;
        p.left -= seconds;
        if (p.left <= 0) p = {};
    }
}

Id HeldHttp::get(const std::string& url) {
    Id id = Id::next();
    transcript_.record("http-get", "id=" + id.str() + " " + url);
    pending_.push_back(id);
    return id;
}

// Replies go out in the order of the requests. The game sees one at its next poll, not here.
bool HeldHttp::replyOldest(int status, const std::string& body) {
    if (pending_.empty()) return false;
    Id id = pending_.front();
    pending_.pop_front();
    transcript_.record("http-reply", "id=" + id.str() + " status=" + std::to_string(status) + " " + jsonString(body));
    ready_.push_back({id, status, body});
    return true;
}

std::vector<HttpReply> HeldHttp::poll() {
    std::vector<HttpReply> out;
    out.swap(ready_);
    return out;
}

void HeadlessSharing::login(const std::vector<std::string>& permissions) {
    transcript_.record("share", "login " + jsonArray(permissions));
}

void HeadlessSharing::dialog(const std::string& name,
                             const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string json = "{";
    for (size_t i = 0; i < fields.size(); ++i)
        json += (i ? "," : "") + jsonString(fields[i].first) + ":" + jsonString(fields[i].second);
    transcript_.record("share", "dialog " + name + " " + json + "}");
}

}  // namespace platform
