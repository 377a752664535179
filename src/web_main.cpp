// dravenka in a web page, served by the game's server under /play/. The page
// talks to the server it came from.

#include <memory>
#include <string>

#include "build_settings.h"
#include "core/feedback.h"
#include "platform/web/web_app.h"
#include "world/program.h"

namespace {

std::shared_ptr<world::Program> program;

}  // namespace

int main() {
    const std::string server = platform::pageOrigin();
    platform::WebOptions w;
    w.assetsDir = "/assets";
    w.dataDir = "/data";
    w.sharePage = world::Program::onServer(buildSettings::shareUrl, server);
    w.fonts = world::Program::fonts();
    for (const auto& s : core::kSounds) w.sounds.push_back(s.name.value);
    const core::GameConfig config = world::Program::config(w.assetsDir, server);
    bool started = platform::runWeb(
        w,
        [config](platform::Runtime& rt) {
            program = std::make_shared<world::Program>(rt, config);
            program->start();
            return program;
        },
        [] { return program->describeState(); });
    return started ? 0 : 1;
}
