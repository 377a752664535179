/*
 * Resolves the drop of a dragged item. Left of the panel, scrAkceInventar offers it to the scene
 * and then sends it home; over the panel, the position becomes a slot number, and the slot's
 * content decides between a move, a combination and a snap back. A move or a combination has to
 * keep three things in step: the slot in vec, the item's poradi and its place on screen.
 */
#include "inventory/drag_drop.h"

#include <cmath>

#include "inventory/dispatch.h"
#include "inventory/inventory_panel.h"

namespace inventory {

namespace {

struct Recipe {
    const ObjectType& a;
    const ObjectType& b;
    const ObjectType& result;
    int message;
    const core::SoundName* sound;  // or nullptr
};

const Recipe kRecipes[] = {
    {objTlumicInv::type, objPistoleInv::type, objPistoleSTlumicem::type, 123, &core::sound::sndSrubovani},
    {objBaterka::type, objBaterkyInv::type, objBaterkaNabita::type, 16, nullptr},
};

}  // namespace

int scrInterakce(platform::Runtime& runtime, objInvParent& dragged, const ObjectType& b) {
    const ObjectType& a = dragged.objectType();
    for (const Recipe& r : kRecipes) {
        // Recipes hold in either order, so dragging a onto b or b onto a gives the same result,
        // placed in the slot dropped on.
        if (!((&a == &r.a && &b == &r.b) || (&a == &r.b && &b == &r.a))) continue;
        auto* panel = runtime.find<objInventar>();
        int target = 2 * dragged.dropRow + dragged.dropColumn;
        int from = dragged.poradi;
        platform::Point c = objInventar::slotCentre(target);
        for (auto* o : runtime.instances(a)) o->destroy();
        for (auto* o : runtime.instances(b)) o->destroy();
        objInvParent& made = createItem(runtime, r.result, c.x, c.y);
        panel->vec[static_cast<size_t>(target)] = &r.result;
        made.poradi = target;
        panel->vec[static_cast<size_t>(from)] = nullptr;
        auto& feedback = core::gameOf(runtime).feedback;
        feedback.message(r.message);
        feedback.vibrate(15);
        if (r.sound) feedback.play(*r.sound);
        return 1;
    }
    return 0;
}

int scrAkceInventar(platform::Runtime& runtime, objInvParent& item) {
    if (item.x <= objInventar::kLeft) {
        scrHerniInterakce(runtime, item);
        item.snapBack();
        return 0;
    }
    // Rows are 84 high from y 30 and columns 102 wide from kLeft: a drop at (860, 200) gives row
    // 2, column 1, slot 5. Above y 30 the distance is mirrored, so y 10 is still row 0.
    int row = static_cast<int>(std::floor(std::abs(item.y - 30) / 84));
    int column = static_cast<int>(std::floor((item.x - objInventar::kLeft) / 102));
    if (row > 5 || column > 1) {
        item.snapBack();
        return 0;
    }
    item.dropRow = row;
    item.dropColumn = column;
    int target = 2 * row + column;
    auto* panel = runtime.find<objInventar>();
    const ObjectType* there = panel->vec[static_cast<size_t>(target)];
    if (!there) {
        platform::Point c = objInventar::slotCentre(target);
        item.x = item.startx = c.x;
        item.y = item.starty = c.y;
        panel->vec[static_cast<size_t>(target)] = &item.objectType();
        panel->vec[static_cast<size_t>(item.poradi)] = nullptr;
        item.poradi = target;
        return 2;
    }
    // An item let go over its own slot gets here too: no recipe pairs a kind with itself, so it
    // snaps back.
    auto* resting = static_cast<objInvParent*>(runtime.find(*there));
    if (resting && resting->akcni == 1 && scrInterakce(runtime, item, *there)) return 1;
    item.snapBack();
    return 0;
}

}  // namespace inventory
