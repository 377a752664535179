/*
 * Provides desktop vibration, link opening and network status. Vibration goes to a game controller
 * if one accepts it and otherwise becomes a picture shake that the frame loop reads. Network
 * status is probed on a background thread and published through an atomic, so asking for it never
 * waits on the network.
 */
#include "platform/sdl/desktop_services.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <regex>

#include "platform/haptic_effects.h"

namespace platform {

// The game-controller subsystem starts with the first vibration rather than
// at launch, where scanning the input devices would delay the first frame.
SDL_GameController* DesktopHaptics::controller() {
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER) && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return nullptr;
    if (controller_ && SDL_GameControllerGetAttached(controller_)) return controller_;
    controller_ = nullptr;
    // The first controller that opens is kept and reused while it stays attached; with none, the
    // result is null.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i) && (controller_ = SDL_GameControllerOpen(i))) break;
    return controller_;
}

void DesktopHaptics::play(int effect) {
    const HapticEffect* e = findHapticEffect(effect);
    if (!e) return;
    if (SDL_GameController* pad = controller();
        pad && SDL_GameControllerRumble(pad, static_cast<Uint16>(e->strength * 0xFFFF),
                                        static_cast<Uint16>(e->strength * 0xFFFF), e->milliseconds) == 0)
        return;
    shake_.start(*e, SDL_GetTicks64());
}

// Either output may be active, so both are stopped. The stored pointer is used instead of
// controller(), so stopping never starts the controller subsystem.
void DesktopHaptics::stop() {
    shake_.stop();
    if (controller_) SDL_GameControllerRumble(controller_, 0, 0, 0);
}

void DesktopHaptics::shakeOffset(double& dx, double& dy) const { shake_.offset(SDL_GetTicks64(), dx, dy); }

void DesktopUrlOpener::open(const std::string& url) {
    // Only web pages are ever opened; anything else would hand a file or a
    // program to the desktop.
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return;
    SDL_OpenURL(url.c_str());
}

DesktopPhone::DesktopPhone(std::string language, std::string serverUrl, bool forcedOffline)
    : language_(std::move(language)), forcedOffline_(forcedOffline) {
    std::smatch m;
    // Without an explicit port, https gives 443 and http gives 80. A URL that does not match
    // leaves the host empty, and probe() then relies on the interfaces alone.
    if (std::regex_search(serverUrl, m, std::regex(R"(^(https?)://([^/:]+)(?::(\d+))?)"))) {
        host_ = m[2];
        port_ = m[3].matched ? std::stoi(m[3]) : (m[1] == "https" ? 443 : 80);
    }
    if (forcedOffline_) return;
    up_ = probe();  // the start-up asks at once, so the first answer is ready
    prober_ = std::thread([this] { probeLoop(); });
}

DesktopPhone::~DesktopPhone() {
    if (!prober_.joinable()) return;
    {
        // The flag is set under the lock so that the loop cannot miss it between testing it and
        // going to sleep. The join then waits for any probe still running.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    prober_.join();
}

void DesktopPhone::probeLoop() {
    std::unique_lock lock(mutex_);
    // A timeout returns false and leads to another probe; a stop returns true and ends the loop.
    // The lock is released while probing so that the destructor can set its flag meanwhile.
    while (!wake_.wait_for(lock, std::chrono::seconds(5), [this] { return stopping_; })) {
        lock.unlock();
        up_ = probe();
        lock.lock();
    }
}

namespace {

bool interfaceUp() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool up = false;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // An entry may have no address and must be skipped before its family is read.
        if (!i->ifa_addr || (i->ifa_flags & IFF_LOOPBACK)) continue;
        if ((i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING) &&
            (i->ifa_addr->sa_family == AF_INET || i->ifa_addr->sa_family == AF_INET6))
            up = true;
    }
    freeifaddrs(list);
    return up;
}

bool connects(const std::string& host, int port, int timeoutMs) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
    bool ok = false;
    for (addrinfo* a = found; a && !ok; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            ok = true;
        } else if (errno == EINPROGRESS) {
            // The socket is non-blocking, so the connection is still being made. Becoming writable
            // only means the attempt has ended; SO_ERROR tells whether it succeeded. The timeout
            // applies to each address: two silent ones at 400 ms take up to 800 ms, besides the
            // name lookup.
            pollfd p{fd, POLLOUT, 0};
            int err = 0;
            socklen_t len = sizeof err;
            ok = poll(&p, 1, timeoutMs) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        }
        close(fd);
    }
    freeaddrinfo(found);
    return ok;
}

}  // namespace

bool DesktopPhone::probe() const {
    if (forcedOffline_) return false;
    // The server is tried only when no interface counts as up, which spares the usual case a
    // connection.
    return interfaceUp() || (!host_.empty() && connects(host_, port_, 400));
}

}  // namespace platform
