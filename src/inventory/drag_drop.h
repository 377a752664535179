#pragma once

#include "inventory/item_kinds.h"

namespace inventory {

// Drop resolution of the dragged item where it is now: 2 moved to an empty
// slot, 1 combined, 0 otherwise (snapped back or offered to the scene).
int scrAkceInventar(platform::Runtime& runtime, objInvParent& item);

// Applies a combination recipe to the dragged kind `a` and the kind `b` in
// the target slot: 1 if one matched.
int scrInterakce(platform::Runtime& runtime, objInvParent& dragged, const ObjectType& b);

}  // namespace inventory
