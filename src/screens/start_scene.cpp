#include "screens/start_scene.h"

#include <algorithm>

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
        drawNotice(canvas);
        PlainButton::onDraw(canvas);
    }

protected:
    void act() override { runtime().quit(); }

private:
    // The notice on a sign of its own that lights up with the button, so the
    // text is white on dark and black on light.
    void drawNotice(platform::Canvas& canvas) {
        constexpr double kCentreX = 480, kTop = 50, kSeparation = 32, kWidth = 720;
        constexpr double kPadX = 28, kPadTop = 18, kPadBottom = 22, kSignBorder = 30;
        const std::string text = game().getText(135);
        std::vector<std::string> lines = canvas.wrap("fntMenu", text, kWidth);
        double widest = 0;
        for (const auto& line : lines) widest = std::max(widest, canvas.textWidth("fntMenu", line));
        double height = lines.empty() ? 0 : (lines.size() - 1) * kSeparation + canvas.lineHeight("fntMenu");
        canvas.drawSpriteSliced(runtime().sprite("sprOznameni"), frame,
                                {kCentreX - widest / 2 - kPadX, kTop - kPadTop, kCentreX + widest / 2 + kPadX,
                                 kTop + height + kPadBottom},
                                kSignBorder);
        canvas.setFont("fntMenu");
        canvas.setColor(labelColor());
        canvas.setAlign(platform::HAlign::Center, platform::VAlign::Top);
        canvas.drawTextWrapped(kCentreX, kTop, text, kSeparation, kWidth);
    }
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
