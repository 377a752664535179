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

bool pickUp(core::GameObject& giver, const Offer& offer) {
    auto& game = core::gameOf(giver.runtime());
    if (offer.refusal)
        if (int message = offer.refusal()) return refuse(game, message);
    if (game.state.penize < offer.price) return refuse(game, offer.notEnoughMoney);
    if (!scrVlozitDoInventare(giver.runtime(), offer.kind)) return refuse(game, offer.inventoryFull);
    game.state.penize -= offer.price;
    game.feedback.popup(offer.confirmation);
    game.feedback.vibrate(3);
    giver.destroy();
    return true;
}

}  // namespace inventory
