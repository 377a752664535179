/*
 * Builds a complete game on the headless platform and drives it with text commands. The
 * constructor prepares a data folder, creates the platform, then the program on its runtime, and
 * last the script driver that uses both. What the platform reports goes through a sink into one
 * list of lines, which the event queries filter. Saved data is read back from disk after a flush.
 */
#include "headless_game.h"

#include <fstream>
#include <sstream>

#include "build_settings.h"
#include "world/program.h"

namespace testing_support {

std::filesystem::path assetsDir() { return DRAVENKA_ASSETS_DIR; }

std::filesystem::path freshDir(const std::string& name) {
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    // The folder is named after the running test, such as DialogTest.Name-data. Asking for the
    // same name twice in one test empties the first folder.
    auto dir = std::filesystem::temp_directory_path() / "dravenka-tests" / (test + "-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

HeadlessGame::HeadlessGame(GameOptions options) {
    dataDir_ = options.dataDir.empty() ? freshDir("data") : options.dataDir;
    platform::HeadlessOptions h;
    h.assetsDir = assetsDir();
    h.dataDir = dataDir_;
    h.phoneLanguage = options.phoneLanguage;
    h.offline = options.offline;
    h.serverUrl = options.serverUrl;
    h.fonts = world::Program::fonts();
    h.picturesAhead = options.picturesAhead;
    h.sink = [this](const std::string& line) { lines_.push_back(line); };
    platform_ = std::make_unique<platform::HeadlessPlatform>(h);
    core::GameConfig config{assetsDir().string(), "http://127.0.0.1:8765", "http://127.0.0.1:8765", "cz.dravenka.one",
                            "http://127.0.0.1:8765/web/", "http://127.0.0.1:8765/web/video.html", kTestSecret,
                            buildSettings::uploadCap};
    if (!options.serverUrl.empty()) config.serverUrl = config.storeUrl = options.serverUrl;
    program_ = std::make_unique<world::Program>(platform_->runtime(), config);
    // Extra scenes must be on the runtime before start.
    for (auto& scene : options.extraScenes) platform_->runtime().addScene(scene);
    program_->start();
    driver_ = std::make_unique<platform::ScriptDriver>(*platform_, [this] { return program_->describeState(); });
}

HeadlessGame::~HeadlessGame() {
    // The driver goes first because it refers to the platform. The flush needs the storage, so it
    // comes before the platform is reset.
    driver_.reset();
    platform_->storage().flush();
    platform_.reset();
}

bool HeadlessGame::tryRun(const std::string& script) {
    std::istringstream in(script);
    std::string line;
    try {
        while (std::getline(in, line))
            if (!driver_->execute(line)) return false;
    } catch (const platform::AssetError& e) {
        ADD_FAILURE() << e.message << " (at: " << line << ")";
        return false;
    }
    return true;
}

// ASSERT_TRUE leaves only this function; the calling test carries on after the failure.
void HeadlessGame::run(const std::string& script) { ASSERT_TRUE(tryRun(script)) << driver_->error(); }

std::string HeadlessGame::dataFile() const {
    platform_->storage().flush();
    return readFile(dataDir_ / "data.dat");
}

std::vector<std::string> HeadlessGame::events(const std::string& event) const {
    std::vector<std::string> out;
    for (const auto& line : lines_) {
        size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        // The line "12 sound-stop sndAlarm" becomes "sound-stop sndAlarm". Matching the event with
        // a space after it keeps it out of a search for "sound".
        std::string rest = line.substr(space + 1);
        if (rest == event) out.push_back("");
        else if (rest.rfind(event + " ", 0) == 0) out.push_back(rest.substr(event.size() + 1));
    }
    return out;
}

void writeDataFile(const std::filesystem::path& dir, const std::string& text) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "data.dat", std::ios::binary) << text;
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace testing_support
