// The town map: the four places, and the gun store under its cover until
// the hobo has told of it.

#include "world/places.h"
#include "world/story_kit.h"

namespace world {

namespace {

namespace scene = core::scene;

// The way to the street draws the map's six labels instead of a picture.
class StreetOnMap : public PlainExit {
public:
    using PlainExit::PlainExit;
    void onDraw(platform::Canvas& canvas) override {
        static constexpr Point kLabels[] = {{130, 112}, {572, 136}, {196, 392}, {402, 286}, {528, 482}, {378, 496}};
        canvas.setFont("fntIntro");
        canvas.setColor(platform::kWhite);
        canvas.setAlign(platform::HAlign::Center, platform::VAlign::Middle);
        for (int k = 0; k < 6; ++k) canvas.drawText(kLabels[k].x, kLabels[k].y, game().getText(149 + k));
    }
};

const ExitRow kMapToStreet{{"objJdiDoUlicezMapy", &PlainExit::type}, {150, 120}, area(220, 150), scene::roomUlice};
const ExitRow kMapToPub{
    {"objJdiDoHospodyzMapy", &PlainExit::type}, {590, 130}, area(220, 150), scene::roomHospodaVenku};
const ExitRow kMapToShop{
    {"objJdiDoObchoduzMapy", &PlainExit::type}, {160, 400}, area(220, 150), scene::roomObchodVenku};
const ExitRow kMapToBossHouse{
    {"objJdiDoSefovaDomu", &PlainExit::type}, {385, 275}, area(190, 130), scene::roomSefuvDumVenku};

// Covers the gun store until the hobo has told of it; then it shows no
// picture and leads there, its touch area where the cover was.
class objKrytkaObchoduSeZbranemi : public core::GameObject {
    DRV_OBJECT(objKrytkaObchoduSeZbranemi, core::GameObject)
public:
    // The map shows the gun store from the very frame that enters it.
    void onCreate() override {
        setSprite("sprKrytka");
        uncoverOnceKnown();
        describeScene(game(), 13);
    }
    void onReturn() override { uncoverOnceKnown(); }
    const char* leadsTo() const override { return scene::roomObchodSeZbranema.value; }
    void onPress() override {
        if (!answersTouch()) return;
        game().goTo(scene::roomObchodSeZbranema);
        game().feedback.vibrate(3);
    }
    bool answersTouch() const override { return game().state.obchodSeZbranemi == 1; }

private:
    void uncoverOnceKnown() {
        if (game().state.obchodSeZbranemi == 1) hidePicture();
    }
};

void setUpMap(platform::Runtime& rt) {
    rt.create<StreetOnMap>(kMapToStreet.at.x, kMapToStreet.at.y, kMapToStreet);
    place(rt, kMapToPub);
    place(rt, kMapToShop);
    place(rt, kMapToBossHouse);
    rt.create<objKrytkaObchoduSeZbranemi>(560, 420);
}

}  // namespace

std::vector<platform::SceneDef> townMapScenes() { return {{scene::roomMapa, true, "bgMapa", setUpMap}}; }

}  // namespace world
