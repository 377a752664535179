/*
 * Builds the settings room: three checkboxes tied to fields of the game state, a language button
 * and the back arrow. Each checkbox is a class made by one macro and differs only in its field and
 * label.
 */
#include "screens/settings_scene.h"

#include "core/buttons.h"

namespace screens {

namespace {

using core::GameState;

// Setting is used twice, as the member pointer and, through #, as a string: zvuky gives
// &GameState::zvuky and "zvuky". Renaming a field therefore changes the string as well.
#define DRV_CHECKBOX(Name, Setting, Label)                              \
    class Name : public core::Checkbox {                                \
        DRV_OBJECT(Name, core::Checkbox)                                \
    public:                                                             \
        Name() : Checkbox(&GameState::Setting, #Setting, Label) {}      \
    };
DRV_CHECKBOX(objCbZvuky, zvuky, 138)
DRV_CHECKBOX(objCbVibrace, vibrace, 139)
DRV_CHECKBOX(objCbVyskakovaciHlasky, vyskakovaciHlasky, 140)

// Names the language in use, in that language; each use switches to the other.
class objBtnJazyk : public core::PlainButton {
    DRV_OBJECT(objBtnJazyk, core::PlainButton)
public:
    objBtnJazyk() : PlainButton({"sprBtnSirokej", 146}) {}
    void onDraw(platform::Canvas& canvas) override {
        // The text is looked up on each draw, so no label is stored that a language switch would
        // have to refresh.
        core::drawColumnLabel(canvas, game().getText(145), y);
        PlainButton::onDraw(canvas);
    }

protected:
    void act() override {
        setUp();
        game().stepLanguage();
    }
};

constexpr double kControlX = 820;

}  // namespace

platform::SceneDef settingsScene() {
    return {core::scene::roomNastaveni, false, "bgNastaveni", [](platform::Runtime& rt) {
                // Rows are 90 apart, from 120 to 390.
                rt.create<objCbZvuky>(kControlX, 120);
                rt.create<objCbVibrace>(kControlX, 210);
                rt.create<objCbVyskakovaciHlasky>(kControlX, 300);
                rt.create<objBtnJazyk>(770, 390);
                rt.create<core::objSipkaZpet>(80, 80);
            }};
}

}  // namespace screens
