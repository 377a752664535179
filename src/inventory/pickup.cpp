/*
 * Runs a giver's refusals before anything changes: the first failing guard, or a full inventory,
 * ends pickUp with a message and false, leaving money and giver as they were.
 */
#include "inventory/pickup.h"

#include "inventory/inventory_panel.h"

namespace inventory {

namespace {

bool refuse(core::Game& game, int message) {
    game.feedback.message(message);
    game.feedback.vibrate(21);
    return false;
}

}  // namespace

// The lambda refers to game, so the balance is read when the guard runs; a balance equal to the
// price passes.
Guard enoughMoney(const core::Game& game, long long price, int refusal) {
    return {[&game, price] { return game.state.penize >= price; }, refusal};
}

bool pickUp(core::GameObject& giver, const Gift& gift, std::initializer_list<Guard> guards) {
    auto& game = core::gameOf(giver.runtime());
    for (const Guard& guard : guards)
        if (!guard.passes()) return refuse(game, guard.refusal);
    if (!scrVlozitDoInventare(giver.runtime(), gift.kind)) return refuse(game, gift.inventoryFull);
    game.state.penize -= gift.price;
    game.feedback.popup(gift.confirmation);
    game.feedback.vibrate(3);
    giver.destroy();
    return true;
}

}  // namespace inventory
