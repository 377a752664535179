#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Which mixing channel a new sound takes: a free one, else the one playing
// the lowest priority below the new sound's. Shared by the real mixer and
// the headless one so both decide alike.
class ChannelTable {
public:
    explicit ChannelTable(int channels) : slots_(static_cast<size_t>(channels)) {}

    // The channel to use, or nothing when every channel plays an equal or
    // higher priority.
    std::optional<int> choose(int priority, const std::vector<bool>& busy) const;
    void assign(int channel, const std::string& sound, int priority);
    const std::string& soundOn(int channel) const { return slots_.at(static_cast<size_t>(channel)).sound; }
    int size() const { return static_cast<int>(slots_.size()); }

private:
    struct Slot {
        std::string sound;
        int priority = 0;
    };
    std::vector<Slot> slots_;
};

}  // namespace platform
