// Plays every walkthrough (the ending_* and blind_alley_* scripts) headless
// as fast as it goes, and prints how long that takes against the time the
// same steps take in play, at 30 steps a second. "headless s" counts from
// the platform's set-up, "script s" the script alone; the ratio is the
// first over the play time.
//   build/bench/dravenka_walkthrough_bench [SCRIPT...]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "build_settings.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/script_driver.h"
#include "world/program.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kPlaySpeed = 30;  // steps a second in a real game

struct Played {
    long steps = 0;
    double seconds = 0;        // from the platform's set-up to the script's end
    double scriptSeconds = 0;  // the script alone
};

core::GameConfig config() {
    return {buildSettings::assetsDir, buildSettings::serverUrl, buildSettings::storeUrl, buildSettings::storeId,
            buildSettings::websiteUrl, buildSettings::videoUrl, buildSettings::uploadSecret, buildSettings::uploadCap};
}

// The options a script's "#args:" line gives; false on one this bench does
// not know.
bool readArgs(const std::filesystem::path& script, platform::HeadlessOptions& o) {
    std::ifstream in(script);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("#args:", 0) != 0) continue;
        std::istringstream words(line.substr(6));
        std::string w;
        while (words >> w) {
            if (w == "--offline") o.offline = true;
            else if (w == "--phone-language" && words >> o.phoneLanguage) continue;
            else return false;
        }
    }
    return true;
}

bool play(const std::filesystem::path& script, const std::filesystem::path& data, Played& played) {
    platform::HeadlessOptions o;
    o.assetsDir = buildSettings::assetsDir;
    o.dataDir = data;
    o.fonts = world::Program::fonts();
    o.sink = [](const std::string&) {};
    if (!readArgs(script, o)) {
        std::fprintf(stderr, "%s: options this bench does not know\n", script.c_str());
        return false;
    }
    auto start = Clock::now();
    platform::HeadlessPlatform platform(o);
    world::Program program(platform.runtime(), config());
    program.start();
    platform::ScriptDriver driver(platform, [&] { return program.describeState(); });
    driver.setFolder(script.parent_path());
    std::ifstream in(script);
    auto scriptStart = Clock::now();
    if (driver.run(in) != 0) {
        std::fprintf(stderr, "%s: %s\n", script.c_str(), driver.error().c_str());
        return false;
    }
    played.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    played.scriptSeconds = std::chrono::duration<double>(Clock::now() - scriptStart).count();
    played.steps = platform.runtime().stepCount();
    return true;
}

std::vector<std::filesystem::path> walkthroughs() {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(DRAVENKA_SCRIPTS_DIR)) {
        std::string name = entry.path().filename().string();
        bool walkthrough = name.rfind("ending_", 0) == 0 || name.rfind("blind_alley_", 0) == 0;
        if (walkthrough && entry.path().extension() == ".script") out.push_back(entry.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> scripts(argv + 1, argv + argc);
    if (scripts.empty()) scripts = walkthroughs();
    auto data = std::filesystem::temp_directory_path() / "dravenka-walkthrough-bench";
    std::printf("%-36s %7s %8s %11s %9s %9s\n", "walkthrough", "steps", "play s", "headless s", "script s", "ratio");
    Played total;
    for (const auto& script : scripts) {
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        Played p;
        if (!play(script, data, p)) return 1;
        std::printf("%-36s %7ld %8.1f %11.4f %9.4f %9.5f\n", script.filename().c_str(), p.steps,
                    p.steps / kPlaySpeed, p.seconds, p.scriptSeconds, p.seconds / (p.steps / kPlaySpeed));
        total.steps += p.steps;
        total.seconds += p.seconds;
        total.scriptSeconds += p.scriptSeconds;
    }
    std::filesystem::remove_all(data);
    double represented = total.steps / kPlaySpeed;
    std::printf("%-36s %7ld %8.1f %11.4f %9.4f %9.5f\n", "all", total.steps, represented, total.seconds,
                total.scriptSeconds, total.seconds / represented);
    std::printf("headless play takes %.3f%% of the time it represents (%.0f times faster than play at 30 steps/s)\n",
                100 * total.seconds / represented, represented / total.seconds);
    return 0;
}
