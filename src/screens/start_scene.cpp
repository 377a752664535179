#include "screens/start_scene.h"

#include "core/buttons.h"

namespace screens {

namespace {

// The notice's go button: runs the start-up when created; quits so that the
// player can switch the network on.
class objBtnJdiZapnoutInternet : public core::PlainButton {
    DRV_OBJECT(objBtnJdiZapnoutInternet, core::PlainButton)
public:
    objBtnJdiZapnoutInternet() : PlainButton({"sprBtnSirokej", 136}) {}
    void onCreate() override {
        PlainButton::onCreate();
        game().startUp();
    }
    void onDraw(platform::Canvas& canvas) override {
        canvas.setFont("fntMenu");
        canvas.setColor(labelColor());
        canvas.setAlign(platform::HAlign::Center, platform::VAlign::Top);
        canvas.drawTextWrapped(480, 50, game().getText(135), 32, 720);
        PlainButton::onDraw(canvas);
    }

protected:
    void act() override { runtime().quit(); }
};

class objBtnNasrat : public core::PlainButton {
    DRV_OBJECT(objBtnNasrat, core::PlainButton)
public:
    objBtnNasrat() : PlainButton({"sprBtnSirokej", 137}) {}

protected:
    void act() override { runtime().goTo(core::scene::roomMenu); }
};

}  // namespace

platform::SceneDef startScene() {
    return {core::scene::roomStart, false, "bgStart", [](platform::Runtime& rt) {
                rt.create<objBtnJdiZapnoutInternet>(300, 440);
                rt.create<objBtnNasrat>(660, 440);
            }};
}

}  // namespace screens
