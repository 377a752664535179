// Draws the pictures of docs/: every widget in each of its frames, dialogs
// over the intro and the street in both languages, the inventory panel, a
// drag, the start notice, the menu with buttons held, every story place in
// each state the README shows, the endings and the hotspot finder.
//   build/tools/doc_screens/dravenka_doc_screens OUTPUT_DIR

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "build_settings.h"
#include "core/buttons.h"
#include "inventory/inventory_panel.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/script_driver.h"
#include "world/program.h"

namespace {

using platform::Canvas;

// A labelled button shown held or not.
class GalleryButton : public core::PlainButton {
    DRV_OBJECT(GalleryButton, core::PlainButton)
public:
    GalleryButton(core::ButtonLook look, bool held) : PlainButton(look), held_(held) {}
    void onCreate() override {
        PlainButton::onCreate();
        if (held_) onPress();
    }

protected:
    void act() override {}

private:
    bool held_;
};

// A picture in a given frame, with a caption under it.
class Framed : public core::GameObject {
    DRV_OBJECT(Framed, core::GameObject)
public:
    Framed(const char* sprite, int frame, const char* caption) : sprite_(sprite), frame_(frame), caption_(caption) {}
    void onCreate() override {
        setSprite(sprite_);
        frame = frame_;
    }
    void onDraw(Canvas& c) override {
        Object::onDraw(c);
        c.setFont("fntVerze");
        c.setColor(platform::kWhite);
        c.setAlign(platform::HAlign::Center, platform::VAlign::Top);
        c.drawText(x, bbox().bottom + 2, caption_);
    }

private:
    const char* sprite_;
    int frame_;
    const char* caption_;
};

// The info button's look: the letter "i" in fntI, white up, black held.
class InfoLook : public Framed {
    DRV_OBJECT(InfoLook, Framed)
public:
    InfoLook(int frame, const char* caption) : Framed("sprInfo", frame, caption) {}
    void onDraw(Canvas& c) override {
        Framed::onDraw(c);
        c.setFont("fntI");
        c.setColor(frame ? platform::kBlack : platform::kWhite);
        c.setAlign(platform::HAlign::Center, platform::VAlign::Middle);
        c.drawText(x, y, "i");
    }
};

// A statistics bar with its outlined count.
class BarLook : public core::GameObject {
    DRV_OBJECT(BarLook, core::GameObject)
public:
    void onDraw(Canvas& c) override {
        c.setColor(platform::kWhite);
        c.drawRect(520, y - 14, 928, y + 14, true);
        c.setColor({200, 60, 40, 255});
        c.drawRect(522, y - 12, 522 + 404 * 3.0 / 6, y + 12, false);
        c.setFont("fntAchievementy");
        c.setAlign(platform::HAlign::Center, platform::VAlign::Middle);
        core::draw_text_outline(c, "3/6", 724, y + 1);
    }
};

class GalleryCheckbox : public core::Checkbox {
    DRV_OBJECT(GalleryCheckbox, core::Checkbox)
public:
    GalleryCheckbox(int core::GameState::*setting, const char* key, int label) : Checkbox(setting, key, label) {}
};

class ShowMessage : public core::GameObject {
    DRV_OBJECT(ShowMessage, core::GameObject)
public:
    void onCreate() override { game().feedback.message(120); }
};

void widgets(platform::Runtime& rt) {
    rt.create<core::objSipkaZpet>(80, 80);
    rt.create<Framed>(80, 220, "sprSipkaZpet", 1, "held");
    rt.create<GalleryCheckbox>(820, 60, &core::GameState::zvuky, "zvuky", 138);
    rt.create<GalleryCheckbox>(820, 130, &core::GameState::vibrace, "vibrace", 139);
    rt.create<GalleryButton>(340, 230, core::ButtonLook{"sprBtnSirokej", 146}, false);
    rt.create<GalleryButton>(660, 230, core::ButtonLook{"sprBtnSirokej", 146}, true);
    rt.create<GalleryButton>(300, 320, core::ButtonLook{"sprBtnIntro", 148, "fntIntro"}, false);
    rt.create<GalleryButton>(520, 320, core::ButtonLook{"sprBtnIntro", 147, "fntIntro"}, true);
    const char* frames[] = {"0", "1 held", "2 disabled"};
    for (int f = 0; f < 3; ++f) {
        rt.create<Framed>(250 + 130 * f, 405, "sprBtnRestart", f, frames[f]);
        rt.create<Framed>(660 + 100 * f, 405, "sprUpload", f, frames[f]);
    }
    rt.create<InfoLook>(260, 495, 0, "0");
    rt.create<InfoLook>(340, 495, 1, "1 held");
    rt.create<BarLook>(0, 495);
}

// The panel holding the kinds from `first` on, as many as fit.
void panelFrom(platform::Runtime& rt, size_t first) {
    inventory::createPanel(rt);
    const auto& kinds = inventory::allKinds();
    for (size_t k = first; k < kinds.size() && k < first + 12; ++k) inventory::scrVlozitDoInventare(rt, *kinds[k]);
}

using Prepare = std::function<void(platform::HeadlessPlatform&)>;

struct Shot {
    const char* file;
    const char* language;
    bool offline;
    // Brings the game to the frame to draw.
    Prepare prepare;
    const char* dataFile = "";  // data.dat at launch
};

void goTo(platform::HeadlessPlatform& p, const char* scene) {
    p.runtime().goTo(scene);
    p.runtime().step();
    p.runtime().step();
}

Prepare scene(const char* name) {
    return [name](platform::HeadlessPlatform& p) { goTo(p, name); };
}

// Answers every open dialog: messages with OK, and a blind-alley question
// with yes, to play on as the picture needs.
void closeDialogs(platform::Runtime& rt) {
    auto& dialogs = rt.dialogs();
    while (dialogs.answerTop(platform::DialogStatus::Ok) || dialogs.answerTop(platform::DialogStatus::Yes)) rt.step();
}

// A scene with what it says on entry closed, and the ending it shows; story
// scenes show the inventory panel.
Prepare quietScene(const char* name, bool story, int konec = 0) {
    return [=](platform::HeadlessPlatform& p) {
        core::gameOf(p.runtime()).state.konec = konec;
        if (story) inventory::createPanel(p.runtime());
        goTo(p, name);
        closeDialogs(p.runtime());
        p.runtime().step();
    };
}

using Kinds = std::vector<const platform::ObjectType*>;

// A story place in the state its picture shows: the story flags and the
// items carried on arrival, then what the player does there, as headless
// script lines with every dialog closed after each.
struct Place {
    const char* file;
    core::SceneName scene;
    Kinds carried = {};
    void (*flags)(core::GameState&) = nullptr;
    std::string play = "";
};

Prepare atPlace(const Place& place) {
    return [&place](platform::HeadlessPlatform& p) {
        platform::Runtime& rt = p.runtime();
        if (place.flags) place.flags(core::gameOf(rt).state);
        inventory::createPanel(rt);
        for (const platform::ObjectType* kind : place.carried)
            if (!inventory::scrVlozitDoInventare(rt, *kind))
                throw std::runtime_error(std::string("no room for ") + kind->name);
        goTo(p, place.scene.value);
        closeDialogs(rt);
        // A picture of a state the game did not reach would mislead: stop.
        platform::ScriptDriver driver(p, [] { return std::string(); });
        std::istringstream lines(place.play);
        for (std::string line; std::getline(lines, line); closeDialogs(rt))
            if (!driver.execute(line)) throw std::runtime_error(line + ": " + driver.error());
        rt.step();
    };
}

// The dark items, and the bottle that melts into dark scenes.
void carryDarkItems(platform::Runtime& rt) {
    using namespace inventory;
    for (const ObjectType* kind : {&objTlumicInv::type, &objPistoleInv::type, &objRukaviceInv::type,
                                   &objFlaskaInv::type, &objBrokovniceInv::type, &objKlesteInv::type,
                                   &objPivoInv::type, &objKamenInv::type})
        scrVlozitDoInventare(rt, *kind);
}

// Holds the finger down on (x, y), and moves it to (toX, toY) when given.
void hold(platform::HeadlessPlatform& p, platform::Point at, std::optional<platform::Point> to = {}) {
    p.runtime().pressAt(at);
    p.runtime().step();
    if (!to) return;
    p.runtime().moveTo(*to);
    p.runtime().step();
}

// What `reach` shows, with the first button of the topmost dialog held.
Prepare firstAnswerHeld(Prepare reach) {
    return [=](platform::HeadlessPlatform& p) {
        reach(p);
        platform::Box b = p.runtime().dialogs().topLayout().buttons.at(0).box;
        hold(p, {(b.left + b.right) / 2, (b.top + b.bottom) / 2});
    };
}

// What `reach` shows, then message or question `number` over it, its first
// button held if asked.
Prepare dialogOver(Prepare reach, bool question, int number, bool held = false) {
    Prepare shown = [=](platform::HeadlessPlatform& p) {
        reach(p);
        auto& feedback = core::gameOf(p.runtime()).feedback;
        if (question) feedback.question(number);
        else feedback.message(number);
        p.runtime().step();
    };
    return held ? firstAnswerHeld(shown) : shown;
}

// The street with the dark items in the panel.
Prepare streetWithItems() {
    return [](platform::HeadlessPlatform& p) {
        quietScene("roomUlice", true)(p);
        carryDarkItems(p.runtime());
        p.runtime().step();
    };
}

// A finger held still on an empty spot until the hotspots show.
std::function<void(platform::HeadlessPlatform&)> hotspots(const char* name, platform::Point emptySpot) {
    return [=](platform::HeadlessPlatform& p) {
        quietScene(name, true)(p);
        p.runtime().moveTo(emptySpot);
        p.runtime().pressAt(emptySpot);
        for (int i = 0; i <= p.runtime().secondsToSteps(platform::Runtime::kHotspotHold); ++i) p.runtime().step();
    };
}

// Every story place in each state the README shows. The break-in follows
// the beach: the items bought, found and readied on the way to the boss.
std::vector<Place> storyPlaces() {
    using namespace inventory;
    namespace scene = core::scene;
    const Kinds shopVisit{&objFlaskaInv::type, &objKamenInv::type};
    const Kinds villainsWants{&objAtomovkaInv::type, &objSirkyInv::type, &objWhiskeyInv::type, &objBrokovniceInv::type};
    const Kinds breakIn{&objZbrojniPrukaz::type, &objKlesteInv::type, &objRukaviceInv::type, &objKufrikInv::type,
                        &objPistoleSTlumicem::type};
    Kinds breakInLit = breakIn;
    breakInLit.push_back(&objBaterkaNabita::type);
    auto gunStoreKnown = [](core::GameState& s) { s.obchodSeZbranemi = 1; };
    // The stone through the window while the man in the alley lives; the
    // blind-alley question that follows is answered yes.
    const std::string holeWindow = "drag objKamenInv objVyloha\n";
    const std::string intoBackRoom = "drag objAtomovkaInv objBarman\ntap objJdiDoTajneMistnosti\n";
    // From the hall: the camera cut, the boss shot and searched, the safe emptied.
    const std::string deed =
        "drag objKlesteInv objSkrytaKamera\ntap objJdiDoLoznice\ndrag objPistoleSTlumicem objSef\ntap objSef\n"
        "tap objJdiNaChodbuzLoznice\ntap objJdikSejfu\n"
        "tap objSejf\ndrag objKlicek objSejf\ndrag objKufrikInv objSejf\n";
    return {
        {"street-hobo.png", scene::roomUlice},
        {"map.png", scene::roomMapa},
        {"map-gun-store.png", scene::roomMapa, {}, gunStoreKnown},
        {"pub-front.png", scene::roomHospodaVenku},
        {"pub.png", scene::roomHospodaUvnitr},
        {"secret-room.png", scene::roomHospodaUvnitr, villainsWants, nullptr, intoBackRoom},
        // The smoke of the lit cigar needs a moment to rise.
        {"secret-room-armed.png", scene::roomHospodaUvnitr, villainsWants, nullptr,
         intoBackRoom +
             "drag objSirkyInv objKorvas\ndrag objWhiskeyInv objBremov\ndrag objBrokovniceInv objZandor\nstep 30"},
        {"shop-front.png", scene::roomObchodVenku, shopVisit},
        {"shop-front-holed.png", scene::roomObchodVenku, shopVisit, nullptr, holeWindow},
        {"shop.png", scene::roomObchodUvnitr, shopVisit},
        // Killed once the hole has the camera cut, so that the way out stays open.
        {"shop-dead.png", scene::roomObchodVenku, shopVisit, nullptr,
         holeWindow + "tap objVejdiDoObchodu\ntap objKleste\n"
                      "drag objKlesteInv objKameravObchode\ndrag objFlaskaInv objProdavac"},
        {"alley.png", scene::roomObchodvZadu, shopVisit},
        {"gun-store.png", scene::roomObchodSeZbranema, {&objFlaskaInv::type}, gunStoreKnown},
        {"boss-wall.png", scene::roomSefuvDumVenku, breakInLit},
        {"boss-door.png", scene::roomSefuvDumVenku, breakInLit, nullptr,
         "drag objBaterkaNabita objJdiPredSefuvDum\ntap objJdiPredSefuvDum"},
        {"boss-hall.png", scene::roomSefuvDumDvere, breakIn, nullptr, "tap objSefuvDumDvere\ntap objSefuvDumDvere"},
        {"boss-bedroom.png", scene::roomSefuvDumLoznice, breakIn},
        {"boss-safe.png", scene::roomSejf, breakIn},
        {"boss-bedroom-after.png", scene::roomSefuvDumChodba, breakIn, nullptr,
         deed + "tap objJdiNachodbuOdSejfu\ntap objJdiDoLoznice"},
        {"boss-safe-after.png", scene::roomSefuvDumChodba, breakIn, nullptr, deed},
    };
}

void shoot(const Shot& shot, const std::filesystem::path& out, const std::filesystem::path& data) {
    platform::HeadlessOptions o;
    o.assetsDir = buildSettings::assetsDir;
    o.dataDir = data / shot.file;
    std::filesystem::create_directories(o.dataDir);
    std::ofstream(o.dataDir / "data.dat") << shot.dataFile;
    o.phoneLanguage = shot.language;
    o.offline = shot.offline;
    o.fonts = world::Program::fonts();
    o.sink = [](const std::string&) {};
    platform::HeadlessPlatform p(o);
    world::Program program(p.runtime(), {buildSettings::assetsDir, "", "", "", "", "", "", buildSettings::uploadCap});
    p.runtime().addScene({"docWidgets", false, "bgNastaveni", widgets});
    p.runtime().addScene({"docDialog", false, "bgMenu", [](platform::Runtime& rt) { rt.create<ShowMessage>(0, 0); }});
    p.runtime().addScene({"docPanel1", false, "bgIntro1", [](platform::Runtime& rt) { panelFrom(rt, 0); }});
    p.runtime().addScene({"docPanel2", false, "bgIntro1", [](platform::Runtime& rt) { panelFrom(rt, 12); }});
    p.runtime().addScene({"docPanelDark", false, "bgIntro3", [](platform::Runtime& rt) {
                              inventory::createPanel(rt);
                              carryDarkItems(rt);
                          }});
    program.start();
    p.runtime().step();
    program.game().state.vibrace = 0;
    program.game().state.penize = 5000700;
    if (shot.prepare) shot.prepare(p);
    if (!p.screenshot(out / shot.file)) throw std::runtime_error("cannot write it");
    std::printf("%s\n", (out / shot.file).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path out = argc > 1 ? argv[1] : "docs";
    std::filesystem::create_directories(out);
    auto data = std::filesystem::temp_directory_path() / "dravenka-doc-screens";
    std::filesystem::remove_all(data);
    auto replyToVersionCheck = [](platform::HeadlessPlatform& p) {
        p.heldHttp()->replyOldest(200, "104");
        p.runtime().step();
    };
    const std::vector<Place> places = storyPlaces();
    std::vector<Shot> shots = {
        {"widgets.png", "en", false, scene("docWidgets")},
        {"dialog-en.png", "en", false, scene("docDialog")},
        {"dialog-cs.png", "cs", false, scene("docDialog")},
        {"inventory-1.png", "en", false, scene("docPanel1")},
        {"inventory-2.png", "cs", false, scene("docPanel2")},
        {"inventory-dark.png", "en", false, scene("docPanelDark")},
        {"dialog-intro-message-en.png", "en", true, scene("roomIntro4")},
        {"dialog-intro-message-cs.png", "cs", true, firstAnswerHeld(scene("roomIntro1"))},
        {"dialog-intro-question-en.png", "en", true, dialogOver(scene("roomIntro4"), true, 181)},
        {"dialog-intro-question-cs.png", "cs", true, dialogOver(scene("roomIntro2"), true, 181, true)},
        {"dialog-street-message-en.png", "en", true, dialogOver(streetWithItems(), false, 120)},
        {"dialog-street-message-cs.png", "cs", true, dialogOver(streetWithItems(), false, 8, true)},
        {"dialog-street-question-en.png", "en", true, dialogOver(streetWithItems(), true, 179, true)},
        {"dialog-street-question-cs.png", "cs", true, dialogOver(streetWithItems(), true, 180)},
        {"drag.png", "en", true,
         [](platform::HeadlessPlatform& p) {
             streetWithItems()(p);
             hold(p, inventory::objInventar::slotCentre(1), platform::Point{560, 330});
         }},
        {"start-en.png", "en", true, nullptr},
        {"start-cs.png", "cs", true, nullptr},
        {"start-held-en.png", "en", true, [](platform::HeadlessPlatform& p) { hold(p, {300, 440}); }},
        {"start-held-cs.png", "cs", true, [](platform::HeadlessPlatform& p) { hold(p, {300, 440}); }},
        {"menu-checking.png", "en", false, nullptr},
        {"menu-checked.png", "en", false, replyToVersionCheck},
        {"menu-held.png", "en", false,
         [=](platform::HeadlessPlatform& p) {
             replyToVersionCheck(p);
             hold(p, {630, 400});  // the trophy
         }},
        {"settings-en.png", "en", true, scene("roomNastaveni")},
        {"settings-cs.png", "cs", true, scene("roomNastaveni")},
        {"intro-1.png", "en", true, scene("roomIntro1")},
        {"intro-2.png", "en", true, scene("roomIntro2")},
        {"intro-3.png", "cs", true, scene("roomIntro3")},
        {"intro-4.png", "cs", true, scene("roomIntro4")},
        {"street.png", "en", true, scene("roomUlice")},
        {"hotspots.png", "en", true, hotspots("roomHospodaUvnitr", {680, 200})},
        {"ending-police.png", "en", true, quietScene("roomPolicie", false, 6)},
        {"ending-nuke.png", "en", true, quietScene("roomAtomovka", false, 2)},
        {"ending-beach.png", "en", true, quietScene("roomPlaz", false)},
        {"ending-alley.png", "en", true, quietScene("roomObchodMrtvy", false)},
        {"ending-shot.png", "cs", true, quietScene("roomZastrelenProdavacem", false)},
        {"statistics-none.png", "en", true, scene("roomStatistiky")},
        {"statistics-one.png", "cs", true, scene("roomStatistiky"),
         "[achievementy]\nzvonek=1\nplaz=1\ntvojeVrazdy=3\nnoveVrazdy=1\n"},
        {"statistics-all.png", "en", false,
         [](platform::HeadlessPlatform& p) {
             goTo(p, "roomStatistiky");
             while (p.heldHttp()->replyOldest(200, "1234")) p.runtime().step();
         },
         "[achievementy]\nplaz=1\nodpaleniAtomovky=1\nhoumles=1\nvyloha=1\nvystrely=1\nskrytaKamera=1\n"
         "rukavice=1\nbezpecnostniKamera=1\nzvonek=1\nhospodsky=1\nprodejceZbraniAtomovka=1\nreznik=1\n"
         "zastrelenProdavacem=1\ntvojeVrazdy=7\nnoveVrazdy=7\n"},
    };
    for (const Place& place : places) shots.push_back({place.file, "en", true, atPlace(place)});
    int failed = 0;
    auto notDrawn = [&](const Shot& shot, const std::string& why) {
        std::fprintf(stderr, "dravenka_doc_screens: %s not drawn: %s\n", shot.file, why.c_str());
        ++failed;
    };
    for (const Shot& shot : shots) {
        try {
            shoot(shot, out, data);
        } catch (const platform::AssetError& e) {
            notDrawn(shot, e.message);
        } catch (const std::runtime_error& e) {
            notDrawn(shot, e.what());
        }
    }
    std::filesystem::remove_all(data);
    return failed ? 1 : 0;
}
