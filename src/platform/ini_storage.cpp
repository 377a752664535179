#include "platform/ini_storage.h"

#include <fcntl.h>
#include <ini.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "platform/fatal.h"

namespace platform {

namespace {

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

std::string temporaryPrefix(const std::filesystem::path& file) { return file.filename().string() + ".tmp."; }

// Random, so that no other process, even one with the same id (the game as
// process 1 of a container), picks it.
std::filesystem::path freshTemporaryName(const std::filesystem::path& file) {
    std::random_device random;
    unsigned long long bits = (static_cast<unsigned long long>(random()) << 32) | random();
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", bits);
    return file.parent_path() / (temporaryPrefix(file) + suffix);
}

// The names freshTemporaryName gives and the <pid>.<n> ones of earlier builds.
bool isTemporaryName(const std::filesystem::path& file, const std::string& name) {
    std::string prefix = temporaryPrefix(file);
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    auto isNameCharacter = [](char c) { return c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    return std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(), isNameCharacter);
}

constexpr int kTemporaryNameTries = 8;

// The temporary files that writeFileAtomically leaves beside `file` when the
// process is killed before its rename; nothing else goes.
void removeLeftoverTemporaryFiles(const std::filesystem::path& file) {
    std::filesystem::path dir = file.parent_path().empty() ? "." : file.parent_path();
    std::error_code error;
    for (std::filesystem::directory_iterator entry(dir, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code ignored;
        if (entry->symlink_status(ignored).type() == std::filesystem::file_type::regular &&
            isTemporaryName(file, entry->path().filename().string()))
            std::filesystem::remove(entry->path(), ignored);
    }
}

}  // namespace

struct IniDocument::Reading {
    std::vector<Line>& lines;
    size_t next = 0;     // the next line to offer
    size_t current = 0;  // the line inih is reading
};

// Hands inih one line at a time, and only lines it reads whole and alone: an
// indented line would continue the previous value, and a line longer than
// inih's buffer would be split, its tail read as a line of its own.
char* IniDocument::offerLine(char* buffer, int size, void* reading) {
    auto& r = *static_cast<Reading*>(reading);
    while (r.next < r.lines.size()) {
        const std::string& text = r.lines[r.next++].text;
        bool indented = !text.empty() && std::isspace(static_cast<unsigned char>(text[0]));
        if (indented || text.size() + 2 > static_cast<size_t>(size)) continue;
        r.current = r.next - 1;
        std::memcpy(buffer, text.data(), text.size());
        buffer[text.size()] = '\n';
        buffer[text.size() + 1] = '\0';
        return buffer;
    }
    return nullptr;
}

int IniDocument::takeEntry(void* reading, const char* section, const char* key, const char* value) {
    auto& r = *static_cast<Reading*>(reading);
    if (key && value) r.lines[r.current].entry = Entry{section, key, value};
    return 1;  // keep going past bad lines: a damaged file still yields its good keys
}

IniDocument IniDocument::parse(const std::string& text) {
    IniDocument doc;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        if (line.find('\0') == std::string::npos) doc.lines_.push_back({std::move(line), std::nullopt});
        at = end + 1;
    }
    Reading reading{doc.lines_};
    ini_parse_stream(offerLine, &reading, takeEntry, &reading);
    return doc;
}

std::string IniDocument::serialize() const {
    std::string out;
    for (const Line& line : lines_) out += line.text + "\n";
    return out;
}

std::optional<std::string> IniDocument::get(const std::string& section, const std::string& key) const {
    // inih gives a repeated key once per line; the last one stands.
    for (auto line = lines_.rbegin(); line != lines_.rend(); ++line)
        if (line->entry && line->entry->section == section && line->entry->key == key) return line->entry->value;
    return std::nullopt;
}

IniDocument::Values IniDocument::values() const {
    Values all;
    for (const Line& line : lines_)
        if (line.entry) all[{line.entry->section, line.entry->key}] = line.entry->value;
    return all;
}

IniDocument IniDocument::headerAndEntry(const std::string& section, const std::string& key, const std::string& value) {
    IniDocument pair = parse("[" + section + "]\n" + key + "=" + value + "\n");
    bool exact = pair.lines_.size() == 2 && pair.lines_[1].entry && pair.values() == Values{{{section, key}, value}};
    if (!exact) fatal("the settings file cannot hold " + section + "." + key + "=" + value);
    return pair;
}

void IniDocument::set(const std::string& section, const std::string& key, const std::string& value) {
    IniDocument pair = headerAndEntry(section, key, value);
    const Line& entry = pair.lines_[1];
    auto inSection = [&](const Line& line) { return line.entry && line.entry->section == section; };
    auto isKey = [&](const Line& line) { return inSection(line) && line.entry->key == key; };
    if (auto same = std::find_if(lines_.rbegin(), lines_.rend(), isKey); same != lines_.rend()) {
        *same = entry;
        return;
    }
    if (auto last = std::find_if(lines_.rbegin(), lines_.rend(), inSection); last != lines_.rend()) {
        lines_.insert(last.base(), entry);
        return;
    }
    if (!lines_.empty()) lines_.push_back({});
    lines_.insert(lines_.end(), pair.lines_.begin(), pair.lines_.end());
}

bool writeFileAtomically(const std::filesystem::path& file, const std::string& content, std::string* failure) {
    auto fail = [&](int error, const std::string& what) {
        if (failure) *failure = what + ": " + std::generic_category().message(error);
        return false;
    };
    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < kTemporaryNameTries && fd < 0; ++attempt) {
        temp = freshTemporaryName(file);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail(errno, "cannot create " + temp.string());
    bool written = writeAll(fd, content) && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temp.c_str());
        return fail(error, "cannot write " + temp.string());
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        error = errno;
        ::unlink(temp.c_str());
        return fail(error, "cannot rename " + temp.string() + " to " + file.filename().string());
    }
    syncDirectory(file.parent_path().empty() ? "." : file.parent_path());
    return true;
}

IniStorage::IniStorage(std::filesystem::path file, Transcript& transcript)
    : file_(std::move(file)), transcript_(transcript), writer_([this] { writerLoop(); }) {
    removeLeftoverTemporaryFiles(file_);  // before any write of this run: none of them is ours
}

IniStorage::~IniStorage() {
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
        if (unsaved_) return IniDocument::parse(*unsaved_);
    }
    std::ifstream in(file_, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return IniDocument::parse(text.str());
}

void IniStorage::write(const IniDocument& document) {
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

void IniStorage::writerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_ || stopping_; });
        if (!pending_) return;  // stopping with nothing left to write
        inFlight_ = std::move(pending_);
        pending_.reset();
        std::string content = *inFlight_;
        lock.unlock();
        std::error_code ignored;
        std::filesystem::create_directories(file_.parent_path(), ignored);
        std::string failure;
        bool written = writeFileAtomically(file_, content, &failure);
        if (!written)
            std::fprintf(stderr,
                         "dravenka: the settings are not saved (%s); they stay in memory and go with the next change\n",
                         failure.c_str());
        lock.lock();
        if (written) unsaved_.reset();
        else unsaved_ = std::move(inFlight_);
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
