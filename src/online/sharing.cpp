/*
 * Takes a release of the share button to a post dialog, a login or a message, depending on the
 * sharing status. After starting a login, or while one is in progress, poll sets a half-second
 * timer, and onTimer sets it again until the status is AUTHORISED, then shows message 182. Only
 * act opens the post dialog, so posting after a login takes another release.
 */
#include "online/sharing.h"

#include "online/version_check.h"

namespace online {

namespace {
constexpr int kPollTimer = 0;
constexpr double kPollSeconds = 0.5;
}  // namespace

void objFacebook::onRelease() {
    // Offline the button stays down until the finger leaves it.
    if (frame != 0 && game().services().phone.networkUp()) act();
}

void objFacebook::act() {
    auto& sharing = game().services().sharing;
    sharing.init();
    // The button comes back up whichever way the status goes.
    frame = 0;
    std::string status = sharing.status();
    if (status == "PROCESSING") {
        poll();
    } else if (status == "AUTHORISED") {
        sharing.dialog("feed", {{"picture", ""},
                                {"link", storePage(game().config())},
                                {"name", "Dravenka 1"},
                                {"caption", ""},
                                {"description", "Zahraj si tuto kultovní hru ma mobilu!"}});
    } else if (status == "IDLE") {
        sharing.login({"publish_stream"});
        poll();
    } else {
        game().feedback.message(183);
    }
}

void objFacebook::poll() { setTimer(kPollTimer, runtime().secondsToSteps(kPollSeconds)); }

void objFacebook::onTimer(int index) {
    if (index != kPollTimer) return;
    if (game().services().sharing.status() == "AUTHORISED")
        game().feedback.blocking(182);
    else
        poll();
}

}  // namespace online
