#include "screens/intro_scenes.h"

#include "core/buttons.h"
#include "inventory/inventory_panel.h"

namespace screens {

namespace {

constexpr core::ButtonLook kNextLook{"sprBtnIntro", 148, "fntIntro"};
constexpr core::ButtonLook kSkipLook{"sprBtnIntro", 147, "fntIntro"};

void beginPlay(platform::Runtime& rt) {
    inventory::createPanel(rt);
    rt.goTo(core::scene::roomUlice);
}

// Lives across the four intro scenes and jumps straight into play.
class objBtnPreskocit : public core::PlainButton {
    DRV_OBJECT(objBtnPreskocit, core::PlainButton)
public:
    objBtnPreskocit() : PlainButton(kSkipLook) { makePersistent(); }

protected:
    void act() override {
        beginPlay(runtime());
        destroy();
    }
};

// A Next button shows its scene's text on entry and leads on.
class NextButton : public core::PlainButton {
    DRV_OBJECT(NextButton, core::PlainButton)
public:
    NextButton(int message, core::SceneName next) : PlainButton(kNextLook), message_(message), next_(next) {}
    void onCreate() override {
        PlainButton::onCreate();
        game().feedback.message(message_);
    }

protected:
    void act() override { runtime().goTo(next_); }

private:
    int message_;
    core::SceneName next_;
};

#define DRV_NEXT(Name, Message, Next)                        \
    class Name : public NextButton {                         \
        DRV_OBJECT(Name, NextButton)                         \
    public:                                                  \
        Name() : NextButton(Message, Next) {}                \
    };
DRV_NEXT(objBtnDalsi1, 1, core::scene::roomIntro2)
DRV_NEXT(objBtnDalsi2, 2, core::scene::roomIntro3)
DRV_NEXT(objBtnDalsi3, 3, core::scene::roomIntro4)

class objBtnDalsi4 : public NextButton {
    DRV_OBJECT(objBtnDalsi4, NextButton)
public:
    objBtnDalsi4() : NextButton(4, core::scene::roomUlice) {}

protected:
    void act() override {
        for (auto* skip : runtime().instances(objBtnPreskocit::type)) skip->destroy();
        beginPlay(runtime());
    }
};

// The window above the broken one: sets the starting money, and once per
// game adds a fortune.
class objBtnBonus : public core::GameObject {
    DRV_OBJECT(objBtnBonus, core::GameObject)
public:
    void onCreate() override {
        setTouchArea(80, 64);  // the upper window of the factory, nothing drawn
        vyzvednuty = 0;
        game().state.penize = 700;
    }
    void onPress() override {
        if (vyzvednuty) return;
        game().state.penize += 5'000'000;
        vyzvednuty = 1;
        game().feedback.vibrate(3);
        game().feedback.message(5);
    }
    int vyzvednuty = 0;
};

constexpr double kNextX = 820, kButtonsY = 490, kSkipX = 140;

}  // namespace

// The intro's pictures are about the faces at their top, so its texts sit below.
std::vector<platform::SceneDef> introScenes() {
    constexpr auto below = platform::DialogPlace::Bottom;
    return {
        {core::scene::roomIntro1, false, "bgIntro1",
         [](platform::Runtime& rt) {
             rt.create<objBtnBonus>(300, 200);
             rt.create<objBtnPreskocit>(kSkipX, kButtonsY);
             rt.create<objBtnDalsi1>(kNextX, kButtonsY);
         },
         below},
        {core::scene::roomIntro2, false, "bgIntro2", [](platform::Runtime& rt) { rt.create<objBtnDalsi2>(kNextX, kButtonsY); },
         below},
        {core::scene::roomIntro3, false, "bgIntro3", [](platform::Runtime& rt) { rt.create<objBtnDalsi3>(kNextX, kButtonsY); },
         below},
        {core::scene::roomIntro4, false, "bgIntro4", [](platform::Runtime& rt) { rt.create<objBtnDalsi4>(kNextX, kButtonsY); },
         below},
    };
}

}  // namespace screens
