#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/transcript.h"

namespace platform {

// INI text, every line kept in its place and written back as it was unless
// the game sets its key. Entries are the lines read as key=value (or
// key: value), under the [section] header before them. Indented lines and
// lines over 198 bytes are not read (other readers join or split them), so
// they set nothing. A line holding a NUL byte is damaged and dropped, that
// line only.
class IniDocument {
public:
    using Values = std::map<std::pair<std::string, std::string>, std::string>;  // (section, key) -> value

    static IniDocument parse(const std::string& text);
    std::string serialize() const;
    std::optional<std::string> get(const std::string& section, const std::string& key) const;
    // Rewrites the key's line, or adds one to its section. A key or value that
    // would not read back exactly is a mistake in the game: fatal.
    void set(const std::string& section, const std::string& key, const std::string& value);
    // Every key with the value it reads as.
    Values values() const;

private:
    struct Entry {
        std::string section;
        std::string key;
        std::string value;
    };
    struct Line {
        std::string text;
        std::optional<Entry> entry;
    };
    class Reader;
    // The section's header and the key's line, read back; fatal unless they
    // give exactly that key and value.
    static IniDocument headerAndEntry(const std::string& section, const std::string& key, const std::string& value);

    std::vector<Line> lines_;
};

// Replaces `file` with `content` so that a crash at any moment leaves either
// the old or the new file, never a torn one. False when any step failed, with
// `failure` (when given) saying which and why; the old file is then untouched.
bool writeFileAtomically(const std::filesystem::path& file, const std::string& content,
                         std::string* failure = nullptr);

// The game's settings file. Writes go to a writer thread, so the game loop
// never waits on the disk; reads see every write made so far. A write that
// fails is reported on standard error and its content stays what reads see,
// so the next write carries it again.
class IniStorage {
public:
    // Starts by removing the temporary files that killed runs left behind.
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
    // False when it failed, which it reports.
    bool writeFile(const std::string& content);
    void writerLoop();

    std::filesystem::path file_;
    Transcript& transcript_;
    std::function<void()> written_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::optional<std::string> pending_;
    std::optional<std::string> inFlight_;
    std::optional<std::string> unsaved_;  // the last content whose write failed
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
