/*
 * Draws the panel and keeps its slots and the item objects in agreement. A filled slot in vec has
 * an item whose poradi is that slot's index; scrVlozitDoInventare sets up both sides and useUp
 * removes both. The panel and the items are separate persistent objects, so hiding, showing and
 * clearing the inventory each go over both sets.
 */
#include "inventory/inventory_panel.h"

namespace inventory {

namespace {

bool isFrontEndScene(const std::string& scene) {
    using namespace core::scene;
    return scene == roomMenu.value || scene == roomNastaveni.value || scene == roomStatistiky.value;
}

}  // namespace

void objInventar::onCreate() {
    depth = kPanelDepth;
    // Measured once, with an m after the colon; onDraw adds this width to the label's x of 758 to
    // find where the amount starts.
    delkaTextu = runtime().services().canvas.textWidth(font, game().getText(48) + ":m");
}

void objInventar::onDraw(platform::Canvas& canvas) {
    // A solid board, so the slots read the same over any scene.
    canvas.drawSprite(runtime().sprite("sprInventar"), 0, (kLeft + platform::kScreenWidth) / 2,
                      platform::kScreenHeight / 2.0);
    const platform::Sprite& slot = runtime().sprite("sprSlot");
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 6; ++row) {
            // The same numbering as a drop uses: row 5, column 1 is slot 11, centred at (908,
            // 497).
            platform::Point c = slotCentre(row * 2 + column);
            canvas.drawSprite(slot, 0, c.x, c.y);
        }
    canvas.drawSprite(runtime().sprite("sprEdit"), 0, 754, 0);
    canvas.setFont(font);
    canvas.setColor(platform::kBlack);
    canvas.setAlign(platform::HAlign::Left, platform::VAlign::Middle);
    canvas.drawText(758, 14, game().getText(48) + ": ");
    canvas.drawText(758 + delkaTextu, 14, std::to_string(game().state.penize) + "Kč");
}

void objInventar::onBackPress() {
    const std::string& scene = runtime().currentScene();
    // Leaving here also keeps a front-end scene from being recorded below as the scene to return
    // to.
    if (isFrontEndScene(scene)) return;
    // An item held up when the game is left goes home, not along to the menu.
    for (auto* item : runtime().instances(objInvParent::type)) static_cast<objInvParent*>(item)->dropHome();
    // The panel and the items are persistent, so without this they would stay in view over the
    // menu.
    setInventoryVisible(runtime(), false);
    game().state.navratovaMistnost = scene;
    runtime().goTo(core::scene::roomMenu);
}

objInventar& createPanel(platform::Runtime& runtime) { return runtime.create<objInventar>(0, 0); }

int scrVlozitDoInventare(platform::Runtime& runtime, const ObjectType& kind) {
    auto* panel = runtime.find<objInventar>();
    if (!panel) return 0;
    for (int k = 0; k < objInventar::kSlots; ++k) {
        if (panel->vec[static_cast<size_t>(k)]) continue;
        platform::Point c = objInventar::slotCentre(k);
        objInvParent& item = createItem(runtime, kind, c.x, c.y);
        panel->vec[static_cast<size_t>(k)] = &kind;
        item.poradi = k;
        // A panel hidden at this moment gets a hidden item, so the two appear together later.
        item.visible = panel->visible;
        return 1;
    }
    return 0;
}

void scrVymazInventar(platform::Runtime& runtime) {
    for (auto* item : runtime.instances(objInvParent::type)) item->destroy();
    for (auto* panel : runtime.instances(objInventar::type)) panel->destroy();
}

void setInventoryVisible(platform::Runtime& runtime, bool visible) {
    for (auto* o : runtime.instances(objInventar::type)) o->visible = visible;
    for (auto* o : runtime.instances(objInvParent::type)) o->visible = visible;
}

void useUp(platform::Runtime& runtime, const ObjectType& kind) {
    // Kinds are compared by address. Each slot holding this one is emptied along with the
    // destruction of its items, so no slot is left naming a kind without an item.
    if (auto* panel = runtime.find<objInventar>())
        for (auto& slot : panel->vec)
            if (slot == &kind) slot = nullptr;
    for (auto* o : runtime.instances(kind)) o->destroy();
}

std::string describeSlots(const platform::Runtime& runtime) {
    const auto* panel = runtime.find<objInventar>();
    std::string out;
    for (int k = 0; k < objInventar::kSlots; ++k) {
        if (k) out += ',';
        const ObjectType* kind = panel ? panel->vec[static_cast<size_t>(k)] : nullptr;
        out += kind ? kind->name : "-";
    }
    return out;
}

}  // namespace inventory
