// dravenka: the game in a window, or headless driven by a script.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "build_settings.h"
#include "core/feedback.h"
#include "core/game.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/script_driver.h"
#include "platform/ini_storage.h"
#include "platform/sdl/desktop_app.h"
#include "world/program.h"

namespace {

// A printf format: the two %s take the server address and the assets folder in that order, and a
// literal percent sign added here would have to be doubled.
constexpr const char* kUsage = R"(Usage: dravenka [OPTIONS]

Dravenka 1, a point-and-click adventure.

  --data-dir DIR         where data.dat (settings and progress) lives
                         (default: $XDG_DATA_HOME/dravenka or ~/.local/share/dravenka;
                         headless: a new empty temporary folder, removed at the end)
  --offline              start without a network connection
  --server URL           the game's server (default: %s)
  --fullscreen           start in fullscreen (F11 toggles)
  --assets DIR           the game's assets folder (default: %s)
  --headless             run without a window, driven by a script
  --script FILE          the script for --headless (- for standard input)
  --phone-language CODE  headless: the phone's two-letter language (default en)
  --help                 show this text
  --version              show the version
)";

struct Options {
    bool headless = false;
    bool offline = false;
    bool fullscreen = false;
    // Tells a server named on the command line from the built-in default, as the server field is
    // filled either way. runHeadless hands the address to the platform options only when it was
    // given, but to the program's configuration in both cases.
    bool serverGiven = false;
    std::string script;
    std::string dataDir;
    std::string server = buildSettings::serverUrl;
    std::string assets = buildSettings::assetsDir;
    std::string phoneLanguage = "en";
};

// False (after a message) when the arguments cannot be used; `exitNow` for
// --help and --version.
bool parseArguments(int argc, char** argv, Options& o, bool& exitNow) {
    exitNow = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it as an option. It fails only when no argument is left; an empty one is accepted
        // here.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--help") {
            std::printf(kUsage, buildSettings::serverUrl, buildSettings::assetsDir);
            // Returns at once, so later arguments are not looked at and --headless --help works
            // without a script.
            exitNow = true;
            return true;
        } else if (arg == "--version") {
            std::printf("dravenka %s\n", buildSettings::version);
            exitNow = true;
            return true;
        } else if (arg == "--headless") o.headless = true;
        else if (arg == "--offline") o.offline = true;
        else if (arg == "--fullscreen") o.fullscreen = true;
        else if (arg == "--script") ok = value(o.script);
        else if (arg == "--data-dir") ok = value(o.dataDir);
        else if (arg == "--assets") ok = value(o.assets);
        else if (arg == "--phone-language") ok = value(o.phoneLanguage);
        else if (arg == "--server") ok = o.serverGiven = value(o.server);
        else {
            std::fprintf(stderr, "dravenka: unknown option %s (see --help)\n", arg.c_str());
            return false;
        }
        if (!ok) {
            std::fprintf(stderr, "dravenka: %s needs a value\n", arg.c_str());
            return false;
        }
    }
    // Checked after the loop so that --script may come before or after --headless.
    if (o.headless && o.script.empty()) {
        std::fprintf(stderr, "dravenka: --headless needs --script FILE\n");
        return false;
    }
    while (!o.server.empty() && o.server.back() == '/') o.server.pop_back();
    return true;
}

// Returns 2 when the script cannot be opened, otherwise the driver's own status. The program uses
// the platform's runtime and the driver uses both, so they are declared in that order and
// destroyed in reverse.
int runHeadless(const Options& o) {
    platform::HeadlessOptions h;
    h.assetsDir = o.assets;
    h.dataDir = o.dataDir;
    h.phoneLanguage = o.phoneLanguage;
    h.offline = o.offline;
    if (o.serverGiven) h.serverUrl = o.server;
    h.fonts = world::Program::fonts();
    // Flushed after each line so that a reader on a pipe sees it at once.
    h.sink = [](const std::string& line) { std::cout << line << '\n' << std::flush; };
    platform::HeadlessPlatform platform(h);
    world::Program program(platform.runtime(), world::Program::config(o.assets, o.server));
    program.start();
    platform::ScriptDriver driver(platform, [&] { return program.describeState(); });
    std::ifstream file;
    if (o.script != "-") {
        driver.setFolder(std::filesystem::path(o.script).parent_path());
        file.open(o.script);
        if (!file) {
            std::fprintf(stderr, "dravenka: cannot read script %s\n", o.script.c_str());
            return 2;
        }
    }
    int status = driver.run(o.script == "-" ? std::cin : file);
    // The error goes to standard output, in the same stream as the sink's lines, and the storage
    // is flushed whether or not the run succeeded.
    if (status != 0) std::cout << "error " << driver.error() << '\n';
    platform.storage().flush();
    return status;
}

int runWindow(const Options& o) {
    platform::DesktopOptions d;
    d.assetsDir = o.assets;
    d.dataDir = o.dataDir.empty() ? platform::defaultDataDir() : std::filesystem::path(o.dataDir);
    d.serverUrl = o.server;
    d.sharePage = world::Program::onServer(buildSettings::shareUrl, o.server);
    d.offline = o.offline;
    d.fullscreen = o.fullscreen;
    d.fonts = world::Program::fonts();
    for (const auto& s : core::kSounds) d.sounds.push_back(s.name.value);
    core::GameConfig config = world::Program::config(o.assets, o.server);
    // The runtime is handed in by runDesktop, so the program is built inside the callback and
    // returned as a shared pointer that keeps it alive.
    return platform::runDesktop(d, [&](platform::Runtime& rt) {
        auto program = std::make_shared<world::Program>(rt, config);
        program->start();
        return program;
    });
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    bool exitNow = false;
    // Exit codes: 2 for unusable arguments, 0 after --help or --version, 1 for an asset error,
    // otherwise whatever the chosen run returns.
    if (!parseArguments(argc, argv, options, exitNow)) return 2;
    if (exitNow) return 0;
    try {
        return options.headless ? runHeadless(options) : runWindow(options);
    } catch (const platform::AssetError& e) {
        // Pushes out buffered output first, so it comes before the error when both streams share a
        // terminal.
        std::fflush(stdout);
        std::fprintf(stderr, "dravenka: %s\n", e.message.c_str());
        return 1;
    }
}
