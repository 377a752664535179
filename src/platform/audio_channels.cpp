/*
 * Picks a channel from the priorities that assign recorded; the caller says which channels are
 * busy, as the table does not track when a sound ends.
 */
#include "platform/audio_channels.h"

namespace platform {

std::optional<int> ChannelTable::choose(int priority, const std::vector<bool>& busy) const {
    std::optional<int> lowest;
    for (int c = 0; c < size(); ++c) {
        if (!busy.at(static_cast<size_t>(c))) return c;
        int p = slots_[static_cast<size_t>(c)].priority;
        // Both tests are strict: with busy channels of priority 2, 1, 1 and a new sound of 3,
        // channel 1 is taken.
        if (p < priority && (!lowest || p < slots_[static_cast<size_t>(*lowest)].priority)) lowest = c;
    }
    return lowest;
}

void ChannelTable::assign(int channel, const std::string& sound, int priority) {
    slots_.at(static_cast<size_t>(channel)) = {sound, priority};
}

}  // namespace platform
