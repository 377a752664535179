/*
 * Declares services that need no device or network: they write what the game asks for to a shared
 * transcript and answer from plain fields. A script changes those fields through setNetwork,
 * setStatus and replyOldest, which are not part of the service interfaces the game calls. The
 * transcript is held by reference, so it must outlive the services; HeadlessPlatform declares it
 * ahead of them for that.
 */
#pragma once

#include <deque>
#include <filesystem>
#include <map>
#include <string>

#include "platform/audio_channels.h"
#include "platform/services.h"
#include "platform/transcript.h"

namespace platform {

// Sounds are not heard but play in game time for as long as their files
// last, so "is it playing" answers as on a phone.
class HeadlessAudio final : public Audio {
public:
    HeadlessAudio(std::filesystem::path soundsDir, Transcript& transcript)
        : dir_(std::move(soundsDir)), transcript_(transcript) {}
    void play(const std::string& sound, bool loop, int priority) override;
    bool isPlaying(const std::string& sound) override;
    void stop(const std::string& sound) override;
    void stopAll() override;
    // Must be called as game time passes: without it a sound that does not loop stays playing
    // until stopped or replaced.
    void advance(double seconds) override;

private:
    // One channel's content. An empty name means the channel is free, whatever the time left says.
    struct Playing {
        std::string sound;
        double left;  // seconds; negative for a loop
    };
    double lengthOf(const std::string& sound);
    std::vector<bool> busyChannels() const;

    std::filesystem::path dir_;
    Transcript& transcript_;
    // Must have as many channels as playing_ has slots, since a channel number chosen here is used
    // as an index there.
    ChannelTable channels_{8};
    std::vector<Playing> playing_ = std::vector<Playing>(8);
    // Seconds by sound name, so that each file's header is read once.
    std::map<std::string, double> lengths_;
};

class HeadlessHaptics final : public Haptics {
public:
    explicit HeadlessHaptics(Transcript& t) : transcript_(t) {}
    void play(int effect) override { transcript_.record("vibrate", std::to_string(effect)); }
    void stop() override { transcript_.record("vibrate-stop", ""); }

private:
    Transcript& transcript_;
};

// Holds every request until the script replies to it.
class HeldHttp final : public Http {
public:
    explicit HeldHttp(Transcript& t) : transcript_(t) {}
    Id get(const std::string& url) override;
    std::vector<HttpReply> poll() override;
    // Counts unanswered requests only: a reply that has not been polled yet does not make it busy.
    bool idle() const override { return pending_.empty(); }
    // Replies to the oldest pending request; false when none is pending.
    bool replyOldest(int status, const std::string& body);

private:
    Transcript& transcript_;
    // Oldest request at the front, which is the one answered next.
    std::deque<Id> pending_;
    // Replies given but not yet polled; a poll empties it.
    std::vector<HttpReply> ready_;
};

class HeadlessUrlOpener final : public UrlOpener {
public:
    explicit HeadlessUrlOpener(Transcript& t) : transcript_(t) {}
    void open(const std::string& url) override { transcript_.record("open-url", url); }

private:
    Transcript& transcript_;
};

// The language is fixed for the run, while the network can go up and down. HeldHttp does not look
// at this flag, so a request made while it is off is still recorded and held.
class HeadlessPhone final : public Phone {
public:
    HeadlessPhone(std::string language, bool online) : language_(std::move(language)), online_(online) {}
    std::string languageCode() override { return language_; }
    bool networkUp() override { return online_; }
    void setNetwork(bool up) { online_ = up; }

private:
    std::string language_;
    bool online_;
};

// Logins and dialogs are recorded and have no effect on the status. It changes only through
// setStatus, so a script must set the outcome it wants the game to see.
class HeadlessSharing final : public Sharing {
public:
    explicit HeadlessSharing(Transcript& t) : transcript_(t) {}
    void init() override { transcript_.record("share", "init"); }
    std::string status() override { return status_; }
    void login(const std::vector<std::string>& permissions) override;
    void dialog(const std::string& name, const std::vector<std::pair<std::string, std::string>>& fields) override;
    void setStatus(std::string status) { status_ = std::move(status); }

private:
    Transcript& transcript_;
    std::string status_ = "IDLE";
};

}  // namespace platform
