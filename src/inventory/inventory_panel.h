#pragma once

#include <array>
#include <string>

#include "inventory/item_kinds.h"

namespace inventory {

// The inventory panel along the right edge: 12 slots of item kinds and the
// money line. It lives across scenes until the inventory is cleared, and
// carries the Back key of play.
class objInventar : public core::GameObject {
    DRV_OBJECT(objInventar, core::GameObject)
public:
    static constexpr int kSlots = 12;
    objInventar() { makePersistent(); }
    void onCreate() override;
    void onDraw(platform::Canvas& canvas) override;
    void onBackPress() override;
    // Dialogs leave the panel in view.
    platform::Box keptClearOfDialogs() const override {
        return {kLeft, 0, platform::kScreenWidth, platform::kScreenHeight};
    }

    static constexpr double kLeft = 754;  // the panel is everything right of this

    // The centre of slot k.
    static platform::Point slotCentre(int k) { return {805.0 + 103 * (k % 2), 72.0 + 85 * (k / 2)}; }

    std::array<const ObjectType*, kSlots> vec{};  // nullptr is an empty slot
    std::string font = "fntVerze";
    double delkaTextu = 0;
};

// Puts a new item of `kind` into the first free slot: 1 if placed, 0 if full.
int scrVlozitDoInventare(platform::Runtime& runtime, const ObjectType& kind);
// Destroys every item and then the panel.
void scrVymazInventar(platform::Runtime& runtime);
objInventar& createPanel(platform::Runtime& runtime);
// Hides or shows the panel and every item.
void setInventoryVisible(platform::Runtime& runtime, bool visible);
// Empties the slot of `kind` and destroys its item: the item is used up.
void useUp(platform::Runtime& runtime, const ObjectType& kind);

// The kind in each slot, "-" for an empty one or when there is no panel.
std::string describeSlots(const platform::Runtime& runtime);

}  // namespace inventory
