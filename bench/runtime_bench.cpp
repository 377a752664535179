// Prints how fast the headless runtime steps with 0, 100 and 1000 scene
// objects, and how long a launch takes until the menu's first frame is drawn.
//   build/bench/dravenka_bench [steps]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "build_settings.h"
#include "core/game.h"
#include "platform/headless/headless_platform.h"
#include "world/program.h"

namespace {

using Clock = std::chrono::steady_clock;

// A scene object that does a little work every step, as the story's do.
class Wanderer : public core::GameObject {
    DRV_OBJECT(Wanderer, core::GameObject)
public:
    void onCreate() override { setSprite("sprSlot"); }
    void onStep() override {
        // With dx at 1, an object at 960 moves to 961, turns round and is back at 960 on the next
        // step; on the left it touches -1 and returns to 0. The step back lands inside again, so
        // it does not flip on the spot at an edge.
        x += dx;
        if (x < 0 || x > 960) dx = -dx;
    }
    double dx = 1;
};

platform::HeadlessOptions options(const std::filesystem::path& data) {
    platform::HeadlessOptions o;
    o.assetsDir = buildSettings::assetsDir;
    o.dataDir = data;
    o.fonts = world::Program::fonts();
    o.sink = [](const std::string&) {};
    return o;
}

core::GameConfig config() {
    return {buildSettings::assetsDir, buildSettings::serverUrl, buildSettings::storeUrl, buildSettings::storeId,
            buildSettings::websiteUrl, buildSettings::videoUrl, buildSettings::uploadSecret, buildSettings::uploadCap};
}

// Each call builds its own platform, so one object count does not burden the next. The clock
// starts only after rt.start has returned, and the loop neither draws nor waits.
double stepsPerSecond(int objects, long steps, const std::filesystem::path& data) {
    platform::HeadlessPlatform platform(options(data));
    auto& rt = platform.runtime();
    rt.addScene({"benchScene", true, "", [objects](platform::Runtime& r) {
                     // Object 100 goes to (100, 160), as 700 wraps at 540. Object 960 starts again
                     // at x 0 but at y 240, so it does not cover object 0.
                     for (int i = 0; i < objects; ++i) r.create<Wanderer>(i % 960, (i * 7) % 540);
                 }});
    core::Game game(rt, config());
    rt.start("benchScene");
    auto start = Clock::now();
    for (long i = 0; i < steps; ++i) rt.step();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return steps / seconds;
}

// The clock starts before the platform is built, so set-up counts too, and the steps up to the
// menu run back to back instead of at play speed.
double launchToMenuFrameMs(const std::filesystem::path& data, const std::filesystem::path& png) {
    auto start = Clock::now();
    platform::HeadlessPlatform platform(options(data));
    auto& rt = platform.runtime();
    world::Program program(rt, config());
    program.start();
    while (rt.currentScene() != "roomMenu") rt.step();
    // Stepping draws nothing, so the screenshot makes the frame and has to come before the clock
    // is read.
    platform.screenshot(png);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    long steps = argc > 1 ? std::atol(argv[1]) : 20000;
    auto data = std::filesystem::temp_directory_path() / "dravenka-bench";
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    std::printf("headless runtime, %ld steps each (no drawing between steps)\n", steps);
    for (int objects : {0, 100, 1000})
        std::printf("  %4d objects: %12.0f steps/s\n", objects, stepsPerSecond(objects, steps, data));
    double best = 1e9;
    // The smallest of five is kept because other work on the machine can only lengthen a launch.
    for (int i = 0; i < 5; ++i) best = std::min(best, launchToMenuFrameMs(data, data / "menu.png"));
    std::printf("launch to the first drawn frame of roomMenu: %.1f ms (best of 5)\n", best);
    std::filesystem::remove_all(data);
    return 0;
}
