#include "platform/ini_storage.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

namespace platform {

namespace {

constexpr std::string_view kSpace = " \t\r\v\f";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

std::string_view trimmed(std::string_view text) {
    size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// A value ends where a comment starts: a ';' after white space.
std::string_view withoutComment(std::string_view value) {
    for (size_t i = 1; i < value.size(); ++i)
        if (value[i] == ';' && kSpace.find(value[i - 1]) != std::string_view::npos) return value.substr(0, i);
    return value;
}

bool writeAll(int fd, const std::string& content) {
    const char* data = content.data();
    size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool syncDirectory(const std::filesystem::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

std::filesystem::path uniqueTempName(const std::filesystem::path& file) {
    static std::atomic<unsigned> counter{0};
    std::string name = file.filename().string() + ".tmp." + std::to_string(::getpid()) + "." +
                       std::to_string(counter++);
    return file.parent_path() / name;
}

}  // namespace

// Lines that are neither a [section], a key=value (or key: value) pair nor a
// comment are skipped: a damaged file still yields its good keys.
IniDocument IniDocument::parse(const std::string& text) {
    IniDocument doc;
    std::string section;
    std::string_view rest = text;
    if (rest.starts_with(kUtf8Mark)) rest.remove_prefix(kUtf8Mark.size());
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = trimmed(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            if (close != std::string_view::npos) section = trimmed(line.substr(1, close - 1));
            continue;
        }
        size_t mark = line.find_first_of("=:");
        if (mark == std::string_view::npos || mark == 0) continue;
        doc.set(section, std::string(trimmed(line.substr(0, mark))),
                std::string(trimmed(withoutComment(line.substr(mark + 1)))));
    }
    return doc;
}

std::string IniDocument::serialize() const {
    std::string out;
    for (const auto& [section, keys] : sections_) {
        out += "[" + section + "]\n";
        for (const auto& [key, value] : keys) out += key + "=" + value + "\n";
        out += "\n";
    }
    return out;
}

std::optional<std::string> IniDocument::get(const std::string& section, const std::string& key) const {
    for (const auto& [name, keys] : sections_) {
        if (name != section) continue;
        for (const auto& [k, v] : keys)
            if (k == key) return v;
    }
    return std::nullopt;
}

void IniDocument::set(const std::string& section, const std::string& key, const std::string& value) {
    auto sec = sections_.begin();
    while (sec != sections_.end() && sec->first != section) ++sec;
    if (sec == sections_.end()) {
        sections_.push_back({section, {}});
        sec = std::prev(sections_.end());
    }
    for (auto& [k, v] : sec->second) {
        if (k == key) {
            v = value;
            return;
        }
    }
    sec->second.push_back({key, value});
}

bool writeFileAtomically(const std::filesystem::path& file, const std::string& content) {
    std::filesystem::path temp = uniqueTempName(file);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = writeAll(fd, content) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    syncDirectory(file.parent_path().empty() ? "." : file.parent_path());
    return true;
}

IniStorage::IniStorage(std::filesystem::path file, Transcript& transcript)
    : file_(std::move(file)), transcript_(transcript), writer_([this] { writerLoop(); }) {}

IniStorage::IniStorage(std::filesystem::path file, Transcript& transcript, std::function<void()> written)
    : file_(std::move(file)), transcript_(transcript), written_(std::move(written)) {}

IniStorage::~IniStorage() {
    if (!writer_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    writer_.join();
}

IniDocument IniStorage::read() {
    {
        std::lock_guard lock(mutex_);
        if (pending_) return IniDocument::parse(*pending_);
        if (inFlight_) return IniDocument::parse(*inFlight_);
    }
    std::ifstream in(file_, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return IniDocument::parse(text.str());
}

void IniStorage::write(const IniDocument& document) {
    if (!writer_.joinable()) {
        writeFile(document.serialize());
        written_();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        pending_ = document.serialize();
    }
    wake_.notify_all();
}

void IniStorage::flush() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return !pending_ && !inFlight_; });
}

void IniStorage::writeFile(const std::string& content) {
    std::error_code ignored;
    std::filesystem::create_directories(file_.parent_path(), ignored);
    // A failed write leaves the old file; play goes on with the values in memory.
    writeFileAtomically(file_, content);
}

void IniStorage::writerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_ || stopping_; });
        if (!pending_) return;  // stopping with nothing left to write
        inFlight_ = std::move(pending_);
        pending_.reset();
        std::string content = *inFlight_;
        lock.unlock();
        writeFile(content);
        lock.lock();
        inFlight_.reset();
        done_.notify_all();
    }
}

void IniAccess::set(const std::string& section, const std::string& key, const std::string& value) {
    document_.set(section, key, value);
    dirty_ = true;
    storage_.transcript().record("ini-write", section + "." + key + "=" + value);
}

void IniAccess::close() {
    if (dirty_) storage_.write(document_);
    dirty_ = false;
}

std::filesystem::path defaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "dravenka";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "dravenka";
    return std::filesystem::current_path() / "dravenka-data";
}

}  // namespace platform
