#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/transcript.h"

namespace platform {

// INI text: [section] headers and key=value lines, order kept as read.
class IniDocument {
public:
    static IniDocument parse(const std::string& text);
    std::string serialize() const;
    std::optional<std::string> get(const std::string& section, const std::string& key) const;
    void set(const std::string& section, const std::string& key, const std::string& value);
    const auto& sections() const { return sections_; }

private:
    using Keys = std::vector<std::pair<std::string, std::string>>;
    std::vector<std::pair<std::string, Keys>> sections_;
};

// Replaces `file` with `content` so that a crash at any moment leaves either
// the old or the new file, never a torn one. False when any step failed; the
// old file is then untouched.
bool writeFileAtomically(const std::filesystem::path& file, const std::string& content);

// The game's settings file. Writes go to a writer thread, so the game loop
// never waits on the disk; reads see every write made so far.
class IniStorage {
public:
    IniStorage(std::filesystem::path file, Transcript& transcript);
    // Without a writer thread, for a file system held in memory (the
    // browser's): each write replaces the file at once, then `written` runs,
    // to save the memory's copy elsewhere without waiting.
    IniStorage(std::filesystem::path file, Transcript& transcript, std::function<void()> written);
    ~IniStorage();
    IniStorage(const IniStorage&) = delete;
    IniStorage& operator=(const IniStorage&) = delete;

    IniDocument read();
    void write(const IniDocument& document);
    // Waits until every write so far is in the file.
    void flush();
    const std::filesystem::path& file() const { return file_; }
    Transcript& transcript() { return transcript_; }

private:
    void writeFile(const std::string& content);
    void writerLoop();

    std::filesystem::path file_;
    Transcript& transcript_;
    std::function<void()> written_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::optional<std::string> pending_;
    std::optional<std::string> inFlight_;
    bool stopping_ = false;
    std::thread writer_;
};

// One open-to-close access to the settings file, as the game makes them
// within a single event: reads, then writes that are saved on close.
class IniAccess {
public:
    explicit IniAccess(IniStorage& storage) : storage_(storage), document_(storage.read()) {}
    ~IniAccess() { close(); }
    IniAccess(const IniAccess&) = delete;
    IniAccess& operator=(const IniAccess&) = delete;

    std::optional<std::string> get(const std::string& section, const std::string& key) const {
        return document_.get(section, key);
    }
    void set(const std::string& section, const std::string& key, const std::string& value);
    void close();

private:
    IniStorage& storage_;
    IniDocument document_;
    bool dirty_ = false;
};

// Where the game keeps its data by default: $XDG_DATA_HOME/dravenka, else
// ~/.local/share/dravenka.
std::filesystem::path defaultDataDir();

}  // namespace platform
