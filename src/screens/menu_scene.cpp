#include "screens/menu_scene.h"

#include "core/game.h"

namespace screens {

namespace {

// Resets what the menu owns when it is first entered in a run.
class objMenuSetUp : public core::GameObject {
    DRV_OBJECT(objMenuSetUp, core::GameObject)
public:
    void onCreate() override {
        auto& s = game().state;
        s.zabityTypekZaObchodem = 0;
        s.getVerze = s.uploadVrazdy = s.downloadVrazdy = core::Id{};
    }
};

}  // namespace

platform::SceneDef menuScene() {
    return {"roomMenu", true, "bgMenu", [](platform::Runtime& rt) { rt.create<objMenuSetUp>(0, 0); }};
}

}  // namespace screens
