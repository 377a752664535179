/*
 * Builds the main menu and runs what happens in it: starting or resuming a game, the version
 * check, the quit question and the dog that can be shot. Set-up creates the buttons and, with a
 * network, starts the check; its reply reaches the Play button, which may offer the store page and
 * then ends the check for the trophy and the spinner too. The objects find each other by type
 * through the runtime, so set-up creates them before it ends the check itself. Dialog answers and
 * replies are matched by stored Ids.
 */
#include "screens/menu_scene.h"

#include <cmath>

#include "core/buttons.h"
#include "inventory/inventory_panel.h"
#include "online/sharing.h"
#include "online/version_check.h"

namespace screens {

namespace {

using platform::Canvas;
using platform::DialogStatus;

class objBtnRestart : public core::ThreeStateButton {
    DRV_OBJECT(objBtnRestart, core::ThreeStateButton)
public:
    objBtnRestart() : ThreeStateButton("sprBtnRestart", 2) {}

protected:
    void act() override { runtime().restart(); }
};

// The trophy: to the statistics, once the version check has finished.
class objPohar : public core::ThreeStateButton {
    DRV_OBJECT(objPohar, core::ThreeStateButton)
public:
    objPohar() : ThreeStateButton("sprPohar", 0) {}

protected:
    void act() override {
        // The menu is set up once per run, so the frame is put back here rather than by a new
        // set-up on the next visit.
        frame = 0;
        runtime().goTo(core::scene::roomStatistiky);
    }
};

class objLoading : public core::GameObject {
    DRV_OBJECT(objLoading, core::GameObject)
public:
    void onCreate() override { setSprite("sprLoading"); }
    // Advances one picture a step and wraps to 0 after the last; the sprite needs at least one
    // frame for the remainder to be defined.
    void onStep() override { frame = (frame + 1) % static_cast<int>(sprite()->frames.size()); }
};

class objBtnPlay : public core::PlainButton {
    DRV_OBJECT(objBtnPlay, core::PlainButton)
public:
    objBtnPlay() : PlainButton({"sprBtnPlay"}) {}
    void onDraw(Canvas& canvas) override {
        PlainButton::onDraw(canvas);
        if (!kresliVerzi) return;
        canvas.setFont("fntVerze");
        canvas.setColor(platform::kBlack);
        canvas.setAlign(platform::HAlign::Left, platform::VAlign::Bottom);
        canvas.drawText(1, platform::kScreenHeight, std::string("v") + verze);
    }
    void onHttpReply(core::Id request, int status, const std::string& body) override {
        // Replies to other requests arrive here too and are told apart by Id.
        if (request != game().state.getVerze) return;
        // The question's Id is kept so that onDialogAnswer can recognise its answer. The check
        // ends on the next line whatever the reply was, a failed one included, so the trophy does
        // not stay waiting.
        if (online::namesNewerVersion(status, body, verzei)) otazkaStahniVerzi = game().feedback.question(164);
        finishVersionCheck(runtime());
    }
    void onDialogAnswer(core::Id dialog, DialogStatus status) override {
        if (dialog != otazkaStahniVerzi || status != DialogStatus::Yes) return;
        // The network is asked about again, as it may have gone while the question was open.
        if (game().services().phone.networkUp()) game().services().urls.open(online::storePage(game().config()));
    }

    // The menu's own step that ends the version check.
    static void finishVersionCheck(platform::Runtime& rt) {
        if (auto* play = rt.find<objBtnPlay>()) play->kresliVerzi = 1;
        if (auto* trophy = rt.find<objPohar>()) trophy->frame = 0;
        for (auto* loading : rt.instances(objLoading::type)) loading->destroy();
    }

    const char* verze = online::kVersionName;
    int verzei = online::kVersionCode;
    int kresliVerzi = 0;
    core::Id otazkaStahniVerzi;

protected:
    void act() override {
        auto& s = game().state;
        // An empty return room means there is no game to resume, so play begins with the intro and
        // Restart gets frame 0. Otherwise the inventory is shown again and the player goes back to
        // the stored room.
        if (s.navratovaMistnost.empty()) {
            if (auto* restart = runtime().find<objBtnRestart>()) restart->frame = 0;
            runtime().goTo(core::scene::roomIntro1);
        } else {
            inventory::setInventoryVisible(runtime(), true);
            runtime().goTo(s.navratovaMistnost);
        }
        frame = 0;
    }
};

// Quit asks first; the Back key in the menu asks too. Only the answer to the
// latest question counts.
class objBtnKonec : public core::PlainButton {
    DRV_OBJECT(objBtnKonec, core::PlainButton)
public:
    objBtnKonec() : PlainButton({"sprBtnKonec"}) {}
    void onBackPress() override { ask(); }
    void onDialogAnswer(core::Id dialog, DialogStatus status) override {
        if (dialog == otazkaKonec && status == DialogStatus::Yes) runtime().quit();
    }
    core::Id otazkaKonec;

protected:
    void act() override { ask(); }

private:
    void ask() { otazkaKonec = game().feedback.question(181); }
};

class objBtnNastaveni : public core::PlainButton {
    DRV_OBJECT(objBtnNastaveni, core::PlainButton)
public:
    objBtnNastaveni() : PlainButton({"sprBtnNastaveni"}) {}

protected:
    void act() override {
        runtime().goTo(core::scene::roomNastaveni);
        frame = 0;
    }
};

class objPes;

// The bullet: flies from the top-right corner at the dog, at double speed.
class objKulka : public core::GameObject {
    DRV_OBJECT(objKulka, core::GameObject)
public:
    void onCreate() override;
    void onStep() override;

private:
    double dx_ = 0, dy_ = 0;
};

// The dog: pressed with sounds on, a shot rings out and 0.75 s later a
// bullet comes for him.
class objPes : public core::GameObject {
    DRV_OBJECT(objPes, core::GameObject)
public:
    void onCreate() override {
        setSprite("sprPes");
        frame = 0;
        strela = 1;
    }
    void onPress() override {
        // strela is 0 from the shot until its bullet appears, so further presses in that time do
        // nothing.
        if (!game().state.zvuky || !strela) return;
        game().feedback.play(core::sound::sndMagnum);
        strela = 0;
        setTimer(0, runtime().secondsToSteps(0.75));
    }
    void onTimer(int) override {
        runtime().create<objKulka>(960, 0);
        strela = 1;
    }
    int strela = 1;
};

// Aims once, at a point 4 right of and 43 above the dog's position, and moves 50 pixels a step.
// From (960, 0) with the dog at (860, 300) the target is (864, 257): the offset (-96, 257) has
// length about 274.3, giving steps of about (-17.5, 46.8). Without a dog it aims at the
// bottom-left corner.
void objKulka::onCreate() {
    setSprite("sprKulka");
    auto* dog = runtime().find<objPes>();
    double tx = dog ? dog->x + 4 : 0, ty = dog ? dog->y - 43 : platform::kScreenHeight;
    double length = std::hypot(tx - x, ty - y);
    dx_ = (tx - x) / length * 50;
    dy_ = (ty - y) / length * 50;
    // Screen y grows downwards, so it is negated to get an anticlockwise angle in degrees; the
    // example above gives about -110.5.
    angle = std::atan2(-(ty - y), tx - x) * 180 / M_PI;
    // Speeds up the whole game, not just the bullet, until the hit in onStep sets 30 again.
    runtime().setSpeed(60);
    game().feedback.playUngated(core::sound::sndSvunk);
}

void objKulka::onStep() {
    x += dx_;
    y += dy_;
    auto* dog = runtime().find<objPes>();
    // The hit is judged by x alone: with the dog at 860 and steps of -17.5, the sixth step reaches
    // about 855 and counts.
    if (!dog || x >= dog->x) return;
    game().feedback.playUngated(core::sound::sndRozbitaHlava);
    runtime().setSpeed(30);
    dog->frame = 1;
    destroy();
}

// The menu's set-up, in its order, once per run.
void setUpMenu(platform::Runtime& rt) {
    auto& game = core::gameOf(rt);
    auto& play = rt.create<objBtnPlay>(480, 250);
    auto& restart = rt.create<objBtnRestart>(180, 400);
    auto& quit = rt.create<objBtnKonec>(330, 400);
    rt.create<objBtnNastaveni>(480, 400);
    auto& trophy = rt.create<objPohar>(630, 400);
    rt.create<online::objFacebook>(780, 400);
    rt.create<objPes>(860, 300);
    play.otazkaStahniVerzi = {};
    play.kresliVerzi = 0;
    game.state.zabityTypekZaObchodem = 0;
    // Emptied before the version check starts, so that no Id from earlier can match a reply.
    game.state.getVerze = game.state.uploadVrazdy = game.state.downloadVrazdy = core::Id{};
    if (game.services().phone.networkUp()) {
        online::startVersionCheck(game);
        trophy.frame = 2;
        rt.create<objLoading>(630, 320);
    } else {
        trophy.frame = 0;
        // Offline there is no reply to wait for, so the check ends at once. This needs the Play
        // button and the trophy to exist already.
        objBtnPlay::finishVersionCheck(rt);
    }
    // Restart keeps this frame until Play starts a new game and sets it to 0.
    restart.frame = 2;
    quit.otazkaKonec = {};
}

}  // namespace

platform::SceneDef menuScene() { return {core::scene::roomMenu, true, "bgMenu", setUpMenu}; }

}  // namespace screens
