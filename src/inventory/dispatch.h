#pragma once

#include <functional>
#include <string>
#include <vector>

#include "inventory/item_kinds.h"

namespace inventory {

// The target types an item kind is offered to when dropped on the scene, in
// order; the first one it touches gets it.
const std::vector<const ObjectType*>& dispatchTargets(const ObjectType& kind);
// Every target type that the dispatch table names, each once.
std::vector<const ObjectType*> allDispatchTargets();
// Ends the program if the table names a type that does not exist.
void checkDispatchTargets();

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

// What an item-used handler does once a case has acted.
enum class AfterActing { ScanOn, Stop };

// The item-used protocol: scans the slots in order and, for each, tries the
// cases in order; a case matches when the slot holds its kind, that item is
// being dragged and its condition holds.
void runItemCases(platform::Runtime& runtime, const std::vector<ItemCase>& cases, AfterActing after);

}  // namespace inventory
