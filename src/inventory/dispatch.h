#pragma once

#include <functional>
#include <vector>

#include "inventory/item_kinds.h"

namespace inventory {

// The targets an item kind is offered to when dropped on the scene, in
// order; the first one it touches gets it.
const std::vector<const char*>& dispatchRow(const ObjectType& kind);

// The scene object that a drop of `item` where it is now would reach, or
// nullptr.
platform::Object* firstTouchedTarget(platform::Runtime& runtime, const objInvParent& item);

// Offers the dragged item to the scene: runs the item-used handler of the
// first target in its row that it touches.
void scrHerniInterakce(platform::Runtime& runtime, objInvParent& item);

// One case of an item-used handler: the kind it reacts to, the target's own
// condition, and what it does.
struct ItemCase {
    const ObjectType& kind;
    std::function<bool()> condition;
    std::function<void()> act;
};

// The item-used protocol: scans the slots in order and, for each, tries the
// cases in order; a case matches when the slot holds its kind, that item is
// being dragged and its condition holds. Stops after a case acted when
// `stopAfterActing`, else scans on.
void runItemCases(platform::Runtime& runtime, const std::vector<ItemCase>& cases, bool stopAfterActing);

}  // namespace inventory
