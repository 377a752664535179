// Prints how steady the frames are with the real drawing code: the worst
// frame at each scene change of a walk through every scene, the worst frame
// around a resize to 1920 x 1080 and back, with the part of it spent presenting
// (beside a bare SDL2 program's, drawing one picture), the median frame, and the launch to the menu's first
// frame beside the bare program's first frame (alternating, in pairs). Off-screen on SDL's software renderer,
// then in the window under Xvfb (started when no display is set) with the
// default renderer and with SDL's software renderer.
//   build/bench/dravenka_frame_bench [pairs]

#include <SDL.h>
#include <arpa/inet.h>
#include <link.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "build_settings.h"
#include "core/feedback.h"
#include "core/game.h"
#include "core/names.h"
#include "platform/headless/headless_platform.h"
#include "platform/sdl/desktop_app.h"
#include "platform/sdl/sdl_canvas.h"
#include "world/program.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace scene = core::scene;

constexpr double kFrameMs = 1000.0 / 30;
constexpr double kBudgetMs = kFrameMs;
// A scene is shown this long before the walk moves on: quicker than a player.
constexpr int kFramesPerScene = 20;
// The frames from asking for a change on that count for the change.
constexpr int kFramesOfAChange = 6;
constexpr int kFramesAfterResize = 15;
constexpr int kMostFramesAfterResize = 300;

// Every scene but the launch's own, mostly one exit from the one before;
// the intro is left by its Skip button, as a player does.
const core::SceneName kWalk[] = {
    scene::roomNastaveni, scene::roomMenu, scene::roomStatistiky, scene::roomMenu,
    scene::roomIntro1, scene::roomIntro2, scene::roomIntro3, scene::roomIntro4,
    scene::roomUlice, scene::roomMapa, scene::roomHospodaVenku, scene::roomHospodaUvnitr,
    scene::roomHospodaTajnaMistnost, scene::roomHospodaUvnitr, scene::roomHospodaVenku, scene::roomMapa,
    scene::roomObchodVenku, scene::roomObchodUvnitr, scene::roomObchodVenku, scene::roomObchodvZadu,
    scene::roomObchodVenku, scene::roomMapa, scene::roomObchodSeZbranema, scene::roomMapa,
    scene::roomSefuvDumVenku, scene::roomSefuvDumDvere, scene::roomSefuvDumChodba, scene::roomSefuvDumLoznice,
    scene::roomSefuvDumChodba, scene::roomSejf, scene::roomPolicie, scene::roomAtomovka,
    scene::roomPlaz, scene::roomObchodMrtvy, scene::roomZastrelenProdavacem,
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

int loadedLibraries() {
    int n = 0;
    dl_iterate_phdr([](dl_phdr_info* info, size_t, void* count) {
        if (info->dlpi_name && *info->dlpi_name) ++*static_cast<int*>(count);
        return 0;
    }, &n);
    return n;
}

// A loopback port that accepts connections and never answers, so that the
// game counts as online and goes straight to the menu.
class SilentServer {
public:
    SilentServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd_, 64) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            std::perror("loopback listener");
            std::exit(1);
        }
        url_ = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    }
    ~SilentServer() { close(fd_); }
    const std::string& url() const { return url_; }

private:
    int fd_;
    std::string url_;
};

// Walks through every scene, a scene change every kFramesPerScene frames,
// and keeps the time of every frame.
class Walk {
public:
    // After each frame; false once the walk is over.
    bool afterFrame(platform::Runtime& rt, double ms) {
        while (rt.dialogs().answerTop(platform::DialogStatus::Ok)) {
        }
        if (first_ == 0) {
            if (rt.currentScene() == scene::roomMenu.value) first_ = ms;
            return true;
        }
        frames_.push_back(ms);
        if (!changes_.empty() && since_ < kFramesOfAChange) changes_.back().frames.push_back(ms);
        if (releaseNext_) {
            rt.releasePointer();
            releaseNext_ = false;
        }
        if (++since_ < kFramesPerScene) return true;
        if (next_ == std::size(kWalk)) return false;
        go(rt, kWalk[next_++]);
        return true;
    }

    void print() const {
        std::vector<double> worsts;
        std::printf("  scene changes (worst of the %d frames from each):\n   ", kFramesOfAChange);
        for (size_t i = 0; i < changes_.size(); ++i) {
            worsts.push_back(worst(changes_[i].frames));
            std::printf(" %s %.1f%s", changes_[i].to.c_str() + 4, worsts.back(), i % 6 == 5 ? "\n   " : "");
        }
        long over = std::count_if(frames_.begin(), frames_.end(), [](double f) { return f > kBudgetMs; });
        std::printf("\n  worst frame at a scene change: %.1f ms; median frame %.2f ms; %ld of %zu frames over %.1f ms "
                    "(the menu's first frame, %.1f ms, not counted)\n",
                    worst(worsts), median(frames_), over, frames_.size(), kBudgetMs, first_);
    }

private:
    struct Change {
        std::string to;
        std::vector<double> frames;
    };

    void go(platform::Runtime& rt, core::SceneName to) {
        core::gameOf(rt).state.konec = 1;  // the cause that an arrest or launch scene shows
        changes_.push_back({to.value, {}});
        since_ = 0;
        platform::Object* skip = rt.findVisibleByName("objBtnPreskocit");
        if (to.value == std::string(scene::roomUlice.value) && skip) {
            rt.pressAt({skip->x, skip->y});
            releaseNext_ = true;
        } else {
            rt.goTo(to.value);
        }
    }

    double first_ = 0;
    size_t next_ = 0;
    int since_ = 0;
    bool releaseNext_ = false;
    std::vector<Change> changes_;
    std::vector<double> frames_;
};

// In the street: to 1920 x 1080, and back to 960 x 540 once every picture is
// sharp again.
class Resizes {
public:
    bool afterFrame(platform::Runtime& rt, SDL_Window* window, const platform::FrameTimes& times) {
        auto* canvas = dynamic_cast<platform::SdlCanvas*>(&rt.services().canvas);
        if (step_ == 0) {
            rt.goTo(scene::roomUlice.value);
            resize(window, 1920, 1080);
            return true;
        }
        Phase& p = phases_.back();
        if (p.frames.empty() || times.totalMs > worst(p.frames)) p.presentOfWorst = times.presentMs;
        p.frames.push_back(times.totalMs);
        if (!p.sharpAfter && canvas->pictures().unfinished() == 0) p.sharpAfter = static_cast<int>(p.frames.size());
        bool settled = p.sharpAfter && static_cast<int>(p.frames.size()) >= p.sharpAfter + kFramesAfterResize;
        if (!settled && static_cast<int>(p.frames.size()) < kMostFramesAfterResize) return true;
        if (step_ == 2) return false;
        resize(window, 960, 540);
        return true;
    }

    void print() const {
        for (const Phase& p : phases_) {
            std::string sharp = p.sharpAfter ? "after " + std::to_string(p.sharpAfter) + " frames"
                                             : "not within " + std::to_string(kMostFramesAfterResize) + " frames";
            std::printf("  resize to %s: worst frame %.1f ms (%.1f ms of it presenting), median %.2f ms; every "
                        "picture sharp %s\n",
                        p.size.c_str(), worst(p.frames), p.presentOfWorst, median(p.frames), sharp.c_str());
        }
    }

private:
    struct Phase {
        std::string size;
        std::vector<double> frames;
        int sharpAfter = 0;
        double presentOfWorst = 0;  // SDL_RenderPresent's share: the renderer and the window system
    };
    void resize(SDL_Window* window, int w, int h) {
        SDL_SetWindowSize(window, w, h);
        phases_.push_back({std::to_string(w) + " x " + std::to_string(h), {}, 0, 0});
        ++step_;
    }
    int step_ = 0;
    std::vector<Phase> phases_;
};

std::filesystem::path freshDataDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dravenka-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::exit(1);
    return pattern;
}

platform::DesktopOptions desktopOptions(const SilentServer& server, const std::filesystem::path& data) {
    platform::DesktopOptions d;
    d.assetsDir = buildSettings::assetsDir;
    d.dataDir = data;
    d.serverUrl = server.url();
    d.fonts = world::Program::fonts();
    for (const auto& s : core::kSounds) d.sounds.push_back(s.name.value);  // loaded at launch, as the game does
    return d;
}

platform::GameInstaller installer(const SilentServer& server) {
    return [&server](platform::Runtime& rt) {
        auto program = std::make_shared<world::Program>(rt, world::Program::config(buildSettings::assetsDir, server.url()));
        program->start();
        return program;
    };
}

// In a window: the walk, then the resizes.
int walkInWindow() {
    SilentServer server;
    auto data = freshDataDir();
    Walk walk;
    Resizes resizes;
    bool walking = true;
    auto options = desktopOptions(server, data);
    std::string renderer;
    options.afterFrame = [&](platform::Runtime& rt, SDL_Window* window, const platform::FrameTimes& times) {
        if (renderer.empty()) {
            SDL_RendererInfo info{};
            SDL_GetRendererInfo(SDL_GetRenderer(window), &info);
            renderer = info.name ? info.name : "?";
        }
        if (walking) walking = walk.afterFrame(rt, times.totalMs);
        else if (!resizes.afterFrame(rt, window, times)) rt.quit();
    };
    int status = platform::runDesktop(options, installer(server));
    std::printf("  renderer: %s\n", renderer.c_str());
    walk.print();
    resizes.print();
    std::filesystem::remove_all(data);
    return status;
}

// In a window: says "presented" once the menu's first frame is shown.
int launchInWindow() {
    SilentServer server;
    auto data = freshDataDir();
    auto options = desktopOptions(server, data);
    options.afterFrame = [](platform::Runtime& rt, SDL_Window*, const platform::FrameTimes&) {
        if (rt.currentScene() != scene::roomMenu.value) return;
        std::printf("presented %d\n", loadedLibraries());
        std::fflush(stdout);
        rt.quit();
    };
    int status = platform::runDesktop(options, installer(server));
    std::filesystem::remove_all(data);
    return status;
}

// The walk off-screen on SDL's software renderer, at the window's pace.
void walkOffScreen() {
    SilentServer server;
    auto data = freshDataDir();
    platform::HeadlessOptions o;
    o.assetsDir = buildSettings::assetsDir;
    o.dataDir = data;
    o.fonts = world::Program::fonts();
    o.sink = [](const std::string&) {};
    o.picturesAhead = true;
    platform::HeadlessPlatform platform(o);
    world::Program program(platform.runtime(), world::Program::config(buildSettings::assetsDir, server.url()));
    program.start();
    Walk walk;
    auto next = Clock::now();
    for (bool walking = true; walking;) {
        auto start = Clock::now();
        platform.runtime().step();
        platform.drawFrame();
        walking = walk.afterFrame(platform.runtime(), std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        next += std::chrono::microseconds(static_cast<long>(kFrameMs * 1000));
        std::this_thread::sleep_until(next);
    }
    walk.print();
    std::filesystem::remove_all(data);
}

// Runs a program; with `untilLine`, returns the milliseconds until it wrote
// a line starting with that, and puts the line into `line`.
double run(const std::vector<std::string>& args, const char* untilLine, std::string* line = nullptr) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2];
    if (untilLine && pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (untilLine) {
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
    }
    auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot run %s\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    double ms = 0;
    if (untilLine) {
        close(out[1]);
        std::string text;
        char buf[256];
        for (ssize_t n; text.find('\n') == std::string::npos && (n = read(out[0], buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<size_t>(n));
        ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (text.rfind(untilLine, 0) != 0) ms = -1;
        if (line) *line = text.substr(0, text.find('\n'));
        while (read(out[0], buf, sizeof buf) > 0) {
        }
        close(out[0]);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return ms;
}

std::string self() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

void compareLaunches(int pairs) {
    std::vector<double> game, bare;
    std::string gameLine, bareLine;
    for (int i = 0; i < pairs; ++i) {
        auto one = [&](bool ofGame) {
            double ms = ofGame ? run({self(), "--launch"}, "presented", &gameLine)
                               : run({DRAVENKA_BARE_WINDOW}, "presented", &bareLine);
            if (ms < 0) {
                std::fprintf(stderr, "a launch did not show its first frame\n");
                std::exit(1);
            }
            (ofGame ? game : bare).push_back(ms);
        };
        one(i % 2 == 0);
        one(i % 2 != 0);
    }
    auto libs = [](const std::string& line) { return line.substr(std::strlen("presented ")); };
    std::printf("  launch to the first frame, %d pairs: game min %.1f median %.1f ms (%s libraries); bare SDL2 "
                "min %.1f median %.1f ms (%s libraries); game / bare (medians) %.2f\n",
                pairs, *std::min_element(game.begin(), game.end()), median(game), libs(gameLine).c_str(),
                *std::min_element(bare.begin(), bare.end()), median(bare), libs(bareLine).c_str(),
                median(game) / median(bare));
}

// Both renderers in the window, each with its walk and launches.
int inWindow(int pairs) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (const char* driver : {"", "software"}) {
        if (*driver) setenv("SDL_RENDER_DRIVER", driver, 1);
        std::printf("\nIn the window under Xvfb, %s renderer:\n", *driver ? driver : "default");
        std::fflush(stdout);
        run({self(), "--walk"}, nullptr);
        run({DRAVENKA_BARE_WINDOW, "--resize"}, nullptr);
        std::fflush(stdout);
        compareLaunches(pairs);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--walk") return walkInWindow();
    if (mode == "--launch") return launchInWindow();
    int pairs = 10;
    if (mode == "--window") return inWindow(argc > 2 ? std::atoi(argv[2]) : pairs);
    if (!mode.empty()) pairs = std::max(1, std::atoi(mode.c_str()));
    std::printf("Frame budget %.1f ms (30 steps a second); a frame is input, step, drawing and presenting.\n\n",
                kBudgetMs);
    std::printf("Off-screen, SDL's software renderer (the headless platform):\n");
    std::fflush(stdout);
    walkOffScreen();
    std::fflush(stdout);
    if (std::getenv("DISPLAY")) return inWindow(pairs);
    run({"xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", self(), "--window", std::to_string(pairs)}, nullptr);
    return 0;
}
