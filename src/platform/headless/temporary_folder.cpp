#include "platform/headless/temporary_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/canvas.h"

namespace platform {

namespace {

// The signals whose default action ends the process and that a headless run
// meets: Ctrl+C, kill, a closed terminal, a closed transcript pipe, fatal().
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGABRT};

// Folders the signal handler removes; a fixed table, as the handler may not allocate.
enum SlotState { kFree, kClaimed, kReady };  // the handler reads only ready slots
struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};
Slot gSlots[4];

bool isDotName(const char* name) { return name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2])); }

// Empties and removes a flat folder with calls that are safe in a signal
// handler. A write in flight on another thread may add a file meanwhile, so
// it tries a few times.
void removeFolderFromHandler(const char* path) {
    for (int pass = 0; pass < 5; ++pass) {
        int dir = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) return;
        alignas(dirent64) char buffer[4096];
        ssize_t size;
        while ((size = ::getdents64(dir, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < size;) {
                auto* entry = reinterpret_cast<dirent64*>(buffer + at);
                if (!isDotName(entry->d_name)) ::unlinkat(dir, entry->d_name, 0);
                at += entry->d_reclen;
            }
        }
        ::close(dir);
        if (::rmdir(path) == 0 || errno != ENOTEMPTY) return;
    }
}

void onEndingSignal(int signal) {
    int savedErrno = errno;
    for (Slot& slot : gSlots)
        if (slot.state.load() == kReady) removeFolderFromHandler(slot.path);
    errno = savedErrno;
    // SA_RESETHAND has put back the default action: the signal now ends the
    // process as it would have without this handler.
    ::raise(signal);
}

// Leaves alone a signal that is ignored or that someone else handles.
void catchEndingSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int signal : kEndingSignals) {
            struct sigaction old {};
            if (::sigaction(signal, nullptr, &old) != 0) continue;
            if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
            struct sigaction action {};
            action.sa_handler = onEndingSignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESETHAND;
            ::sigaction(signal, &action, nullptr);
        }
    });
}

int takeSlot(const std::filesystem::path& path) {
    const std::string& text = path.native();
    if (text.size() >= PATH_MAX) return -1;
    for (int i = 0; i < static_cast<int>(std::size(gSlots)); ++i) {
        int expected = kFree;
        if (!gSlots[i].state.compare_exchange_strong(expected, kClaimed)) continue;
        std::memcpy(gSlots[i].path, text.c_str(), text.size() + 1);
        gSlots[i].state.store(kReady);
        return i;
    }
    return -1;
}

}  // namespace

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dravenka-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw AssetError{"cannot make a temporary data folder"};
    path_ = pattern;
    catchEndingSignals();
    slot_ = takeSlot(path_);
}

TemporaryFolder::~TemporaryFolder() {
    if (slot_ >= 0) gSlots[slot_].state.store(kFree);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace platform
