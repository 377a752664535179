#include "platform/ini_storage.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/fatal.h"

namespace platform {

namespace {

constexpr std::string_view kSpace = " \t\n\v\f\r";  // white space in the C locale
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kCommentStarts = ";#";
constexpr char kInlineComment = ';';  // starts a comment after white space
// Earlier builds read the file with inih, which splits a line longer than
// this (its 200-byte buffer, with the newline and a NUL) and cuts section
// names to 49 bytes. The same limits keep every value the same to both.
constexpr size_t kLongestLine = 198;
constexpr size_t kLongestSection = 49;

bool isSpace(char c) { return kSpace.find(c) != std::string_view::npos; }

std::string_view trimmedRight(std::string_view text) {
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    return trimmedRight(text);
}

// Where the first of `stops` is, or an inline comment starts, or the end.
size_t stopOrComment(std::string_view text, std::string_view stops) {
    bool afterSpace = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (stops.find(text[i]) != std::string_view::npos || (afterSpace && text[i] == kInlineComment)) return i;
        afterSpace = isSpace(text[i]);
    }
    return text.size();
}

// Indented lines and long ones are not read: other readers take them apart
// or join them to the value before them (inih splits a long line, and it and
// Python's configparser read an indented one as the previous value going
// on), so no value of the game's may rest on them.
bool readable(const std::string& line) {
    return line.size() <= kLongestLine && (line.empty() || !isSpace(line.front()));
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

// Reads the file one line at a time. Every line it takes gives what inih
// (with its default build, as Debian ships it) gives for that line: comment
// lines start with ';' or '#', a comment after a value starts with ';' after
// white space, ':' separates like '=', the first line may start with a
// byte-order mark, and a line that is neither a header nor a pair sets nothing.
class IniDocument::Reader {
public:
    // The entry `line` holds, if any; a [section] header sets the section of
    // the entries after it.
    std::optional<Entry> read(std::string_view line) {
        if (std::exchange(first_, false) && line.starts_with(kUtf8Mark)) line.remove_prefix(kUtf8Mark.size());
        line = trimmed(line);
        if (line.empty() || kCommentStarts.find(line.front()) != std::string_view::npos) return std::nullopt;
        if (line.front() == '[') {
            // Without its ']' before any comment, a header changes nothing.
            std::string_view header = line.substr(1);
            size_t close = stopOrComment(header, "]");
            if (close < header.size() && header[close] == ']')
                section_ = header.substr(0, std::min(close, kLongestSection));
            return std::nullopt;
        }
        size_t mark = stopOrComment(line, "=:");
        if (mark == line.size() || line[mark] == kInlineComment) return std::nullopt;
        std::string_view value = line.substr(mark + 1);
        value = trimmed(value.substr(0, stopOrComment(value, {})));
        return Entry{section_, std::string(trimmedRight(line.substr(0, mark))), std::string(value)};
    }

private:
    std::string section_;
    bool first_ = true;  // the first line read, which alone may carry the mark
};

IniDocument IniDocument::parse(const std::string& text) {
    IniDocument doc;
    Reader reader;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.find('\0') != std::string::npos) continue;
        std::optional<Entry> entry;
        if (readable(line)) entry = reader.read(line);
        doc.lines_.push_back({std::move(line), std::move(entry)});
    }
    return doc;
}

std::string IniDocument::serialize() const {
    std::string out;
    for (const Line& line : lines_) out += line.text + "\n";
    return out;
}

std::optional<std::string> IniDocument::get(const std::string& section, const std::string& key) const {
    // A key given on several lines: the last one stands.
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
    : file_(std::move(file)), transcript_(transcript) {
    removeLeftoverTemporaryFiles(file_);  // before any write of this run: none of them is ours
    writer_ = std::thread([this] { writerLoop(); });
}

IniStorage::IniStorage(std::filesystem::path file, Transcript& transcript, std::function<void()> written)
    : file_(std::move(file)), transcript_(transcript), written_(std::move(written)) {
    removeLeftoverTemporaryFiles(file_);
}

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
        if (unsaved_) return IniDocument::parse(*unsaved_);
    }
    std::ifstream in(file_, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return IniDocument::parse(text.str());
}

void IniStorage::write(const IniDocument& document) {
    if (!writer_.joinable()) {
        std::string content = document.serialize();
        if (!writeFile(content)) {
            unsaved_ = std::move(content);
            return;
        }
        unsaved_.reset();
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

bool IniStorage::writeFile(const std::string& content) {
    std::error_code ignored;
    std::filesystem::create_directories(file_.parent_path(), ignored);
    std::string failure;
    if (writeFileAtomically(file_, content, &failure)) return true;
    std::fprintf(stderr, "dravenka: the settings are not saved (%s); they stay in memory and go with the next change\n",
                 failure.c_str());
    return false;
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
        bool written = writeFile(content);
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
