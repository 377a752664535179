#pragma once

#include "core/buttons.h"

namespace online {

// The menu's social button: the first press logs in and polls until the
// player is authorised, the next one posts a link to the game.
class objFacebook : public core::PlainButton {
    DRV_OBJECT(objFacebook, core::PlainButton)
public:
    objFacebook() : PlainButton({"sprFacebook"}) {}
    void onRelease() override;
    void onTimer(int index) override;

protected:
    void act() override;

private:
    void poll();
};

}  // namespace online
