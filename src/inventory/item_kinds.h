#pragma once

#include "core/game.h"

namespace inventory {

using platform::ObjectType;

// Depths: items in front of the panel, a dragged item one step nearer.
inline constexpr int kPanelDepth = -1000;
inline constexpr int kItemDepth = -1001;

// The base of every item kind: one item rests in a slot or follows the
// finger while dragged.
class objInvParent : public core::GameObject {
    DRV_OBJECT(objInvParent, core::GameObject)
public:
    objInvParent(const char* sprite, int akcni) : akcni(akcni), sprite_(sprite) { makePersistent(); }
    void onCreate() override;
    void onPress() override;
    void onStep() override;
    void onRelease() override;
    void onDraw(platform::Canvas& canvas) override;

    int pohyb = 0;  // 1 while dragged
    double startx = 0, starty = 0;  // home: the centre of its slot
    int akcni;      // 1 if another item may be dropped on it to combine
    int poradi = 0; // its slot
    // Row and column of the last drop over the panel.
    int dropRow = 0, dropColumn = 0;

    void snapBack() {
        x = startx;
        y = starty;
    }
    // Ends a drag without dropping: the item is back at rest in its slot.
    void dropHome();

protected:
    void startDrag();

private:
    const char* sprite_;
};

// Declares an item kind with its picture and whether it accepts combination.
#define DRV_ITEM(Name, Sprite, Akcni)                 \
    class Name : public objInvParent {                \
        DRV_OBJECT(Name, objInvParent)                \
    public:                                           \
        Name() : objInvParent(Sprite, Akcni) {}       \
    };

DRV_ITEM(objFlaskaInv, "sprFlaskaInv", 0)
DRV_ITEM(objBaterkyInv, "sprBaterkyInv", 1)
DRV_ITEM(objSirkyInv, "sprSirkyInv", 0)
DRV_ITEM(objPivoInv, "sprPivoInv", 0)
DRV_ITEM(objAbsinthInv, "sprAbsinthInv", 0)
DRV_ITEM(objWhiskeyInv, "sprWhiskeyInv", 0)
DRV_ITEM(objTlumicInv, "sprTlumicInv", 1)
DRV_ITEM(objBaterka, "sprBaterka", 1)
DRV_ITEM(objBaterkaNabita, "sprBaterkaNabita", 0)
DRV_ITEM(objZbrojniPrukaz, "sprZbrojniPrukaz", 0)
DRV_ITEM(objKlesteInv, "sprKlesteInv", 0)
DRV_ITEM(objRukaviceInv, "sprRukaviceInv", 0)
DRV_ITEM(objKufrikInv, "sprKufrikInv", 0)
DRV_ITEM(objKamenInv, "sprKamenInv", 0)
DRV_ITEM(objPistoleInv, "sprPistoleInv", 1)
DRV_ITEM(objPistoleSTlumicem, "sprPistoleSTlumicem", 0)
DRV_ITEM(objAtomovkaInv, "sprAtomovkaInv", 0)
DRV_ITEM(objKlicek, "sprKlicek", 0)

// The shotgun plays its reload when picked up for a drag.
class objBrokovniceInv : public objInvParent {
    DRV_OBJECT(objBrokovniceInv, objInvParent)
public:
    objBrokovniceInv() : objInvParent("sprBrokovniceInv", 0) {}
    void onPress() override;
};

// Creates a new item of `kind` at (x, y).
objInvParent& createItem(platform::Runtime& runtime, const ObjectType& kind, double x, double y);
// Every kind, in catalogue order.
const std::vector<const ObjectType*>& allKinds();

}  // namespace inventory
