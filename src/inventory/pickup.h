#pragma once

#include <functional>
#include <initializer_list>

#include "inventory/item_kinds.h"

namespace inventory {

// What a giver hands over once its guards have passed.
struct Gift {
    const ObjectType& kind;
    int confirmation;         // pop-up once taken
    long long price = 0;      // Kč paid once taken; 0 is free
    int inventoryFull = 32;   // the bottle says 6, with the same text
};

// One condition a giver puts before the gift: when `passes` is false the
// giver says `refusal` and vibrates 21.
struct Guard {
    std::function<bool()> passes;
    int refusal;
};

// The money test: at least `price` Kč, else message `refusal`.
Guard enoughMoney(const core::Game& game, long long price, int refusal);

// The pickup pattern: the giver's guards in the order it lists them, then
// the shared step: put the item in (a full inventory refuses and keeps the
// money), pay, pop up the confirmation, vibrate 3, remove the giver. True
// when the item was taken.
bool pickUp(core::GameObject& giver, const Gift& gift, std::initializer_list<Guard> guards = {});

}  // namespace inventory
