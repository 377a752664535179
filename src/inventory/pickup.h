#pragma once

#include <functional>

#include "inventory/item_kinds.h"

namespace inventory {

// What a scene object that gives an item on a tap offers.
struct Offer {
    const ObjectType& kind;
    int confirmation;            // pop-up once taken
    long long price = 0;         // Kč; 0 is free
    int notEnoughMoney = 0;      // message when the money is short
    int inventoryFull = 32;      // the bottle says 6, with the same text
    // The giver's own condition: a message number that refuses, or 0.
    std::function<int()> refusal = nullptr;
};

// The pickup pattern: the giver's conditions, then the inventory; on success
// the price is paid, the confirmation pops up, it vibrates 3 and the giver is
// removed. True when the item was taken.
bool pickUp(core::GameObject& giver, const Offer& offer);

}  // namespace inventory
