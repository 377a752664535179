#pragma once

// The services the game asks of the phone. Each has a desktop implementation
// (src/platform/sdl) and a recording one (src/platform/headless).

#include <map>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform {

class Audio {
public:
    virtual ~Audio() = default;
    // A higher priority may take the channel of a lower one when all are busy.
    virtual void play(const std::string& sound, bool loop, int priority) = 0;
    virtual bool isPlaying(const std::string& sound) = 0;
    virtual void stop(const std::string& sound) = 0;
    // Silences everything: nothing of a run plays on after a restart.
    virtual void stopAll() = 0;
    // Game time passed since the last call (headless audio plays in game time).
    virtual void advance(double /*seconds*/) {}
};

// Numbered effects of the phone's haptics catalogue.
class Haptics {
public:
    virtual ~Haptics() = default;
    virtual void play(int effect) = 0;
    virtual void stop() = 0;
};

struct HttpReply {
    Id id;
    int status = -1;  // negative when the request failed
    std::string body;
};

class Http {
public:
    virtual ~Http() = default;
    virtual Id get(const std::string& url) = 0;
    // Replies that have arrived since the last poll; never blocks.
    virtual std::vector<HttpReply> poll() = 0;
    virtual bool idle() const = 0;
};

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void open(const std::string& url) = 0;
};

class Phone {
public:
    virtual ~Phone() = default;
    // Two-letter language code such as "en" or "cs".
    virtual std::string languageCode() = 0;
    virtual bool networkUp() = 0;
};

// The social sharing extension.
class Sharing {
public:
    virtual ~Sharing() = default;
    virtual void init() = 0;
    virtual std::string status() = 0;  // "IDLE", "PROCESSING", "AUTHORISED", ...
    virtual void login(const std::vector<std::string>& permissions) = 0;
    virtual void dialog(const std::string& name,
                        const std::vector<std::pair<std::string, std::string>>& fields) = 0;
};

// SHA-1 of a UTF-8 text as 40 lowercase hexadecimal digits.
std::string sha1Hex(const std::string& text);

}  // namespace platform
