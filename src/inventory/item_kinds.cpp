/*
 * Creates items from their kinds and runs a drag from press to release. createItem and allKinds
 * both read the one table in kinds(). A press sets pohyb to 1 through startDrag, onStep then keeps
 * the item under the pointer, and onRelease hands the final position to scrAkceInventar before
 * clearing pohyb. dropHome ends a drag without that hand-over. onDraw uses the same flag to add
 * the target outline and the shadow.
 */
#include "inventory/item_kinds.h"

#include <cmath>

#include "core/buttons.h"
#include "inventory/dispatch.h"
#include "inventory/drag_drop.h"

namespace inventory {

namespace {

// Gives the creation of every kind the same signature, so the table can hold it as a plain
// function pointer.
template <class T>
objInvParent& make(platform::Runtime& runtime, double x, double y) {
    return runtime.create<T>(x, y);
}

struct Kind {
    const ObjectType* type;
    objInvParent& (*create)(platform::Runtime&, double, double);
};

// A kind must be listed here for createItem to make it, since that throws for one it does not
// find; the order is also that of allKinds.
const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all = {
        {&objFlaskaInv::type, make<objFlaskaInv>},
        {&objBaterkyInv::type, make<objBaterkyInv>},
        {&objSirkyInv::type, make<objSirkyInv>},
        {&objPivoInv::type, make<objPivoInv>},
        {&objAbsinthInv::type, make<objAbsinthInv>},
        {&objWhiskeyInv::type, make<objWhiskeyInv>},
        {&objTlumicInv::type, make<objTlumicInv>},
        {&objBaterka::type, make<objBaterka>},
        {&objBaterkaNabita::type, make<objBaterkaNabita>},
        {&objZbrojniPrukaz::type, make<objZbrojniPrukaz>},
        {&objKlesteInv::type, make<objKlesteInv>},
        {&objRukaviceInv::type, make<objRukaviceInv>},
        {&objKufrikInv::type, make<objKufrikInv>},
        {&objKamenInv::type, make<objKamenInv>},
        {&objPistoleInv::type, make<objPistoleInv>},
        {&objPistoleSTlumicem::type, make<objPistoleSTlumicem>},
        {&objBrokovniceInv::type, make<objBrokovniceInv>},
        {&objAtomovkaInv::type, make<objAtomovkaInv>},
        {&objKlicek::type, make<objKlicek>},
    };
    return all;
}

}  // namespace

objInvParent& createItem(platform::Runtime& runtime, const ObjectType& kind, double x, double y) {
    for (const Kind& k : kinds())
        if (k.type == &kind) return k.create(runtime, x, y);
    throw platform::AssetError{std::string("not an item kind: ") + kind.name};
}

const std::vector<const ObjectType*>& allKinds() {
    static const std::vector<const ObjectType*> types = [] {
        std::vector<const ObjectType*> out;
        for (const Kind& k : kinds()) out.push_back(k.type);
        return out;
    }();
    return types;
}

void objInvParent::onCreate() {
    setSprite(sprite_);
    depth = kItemDepth;
    // The place of creation becomes home, so createItem has to be given a slot centre for snapBack
    // to return there.
    startx = x;
    starty = y;
}

void objInvParent::startDrag() {
    pohyb = 1;
    depth = kItemDepth - 1;
    runtime().capturePointer(*this);
}

void objInvParent::onPress() { startDrag(); }

void objInvParent::onStep() {
    if (pohyb != 1) return;
    x = runtime().pointer().x;
    y = runtime().pointer().y;
}

void objInvParent::onRelease() {
    // A drag already ended by dropHome leaves nothing to drop, so a later release is ignored.
    if (pohyb != 1) return;
    x = runtime().pointer().x;  // where the finger was lifted, even between steps
    y = runtime().pointer().y;
    scrAkceInventar(runtime(), *this);
    depth = kItemDepth;
    pohyb = 0;
}

void objInvParent::dropHome() {
    if (pohyb != 1) return;
    snapBack();
    depth = kItemDepth;
    pohyb = 0;
}

namespace {

// A held item casts a soft shadow down and to the right, as if lifted off
// the screen: a few faint copies of its shape, spread around one spot.
void drawLiftShadow(platform::Canvas& canvas, const platform::Sprite& sprite, int frame, double x, double y) {
    constexpr double kDropX = 9, kDropY = 13, kSpread = 4, kAlpha = 0.11;
    constexpr int kCopies = 8;
    canvas.drawShadow(sprite, frame, x + kDropX, y + kDropY, kAlpha * 3);
    // Eight copies, 45 degrees apart on a circle of radius 4: copy 2 is at 90 degrees, so it lands
    // 9 right and 17 down from the item.
    for (int i = 0; i < kCopies; ++i) {
        double a = 2 * M_PI * i / kCopies;
        canvas.drawShadow(sprite, frame, x + kDropX + kSpread * std::cos(a), y + kDropY + kSpread * std::sin(a),
                          kAlpha);
    }
}

}  // namespace

// Drawing only: where the item is and what it touches stay as they are.
void objInvParent::onDraw(platform::Canvas& canvas) {
    if (pohyb == 1) {
        // Show where a drop would go: a light outline on that target.
        if (platform::Object* target = firstTouchedTarget(runtime(), *this))
            core::drawTouchOutline(canvas, target->bbox());
        if (sprite()) drawLiftShadow(canvas, *sprite(), frame, x, y);
    }
    canvas.setColor(platform::kWhite);
    Object::onDraw(canvas);
}

// Replaces the base onPress, so it has to start the drag itself; a second press while the sound
// still plays does not start it again.
void objBrokovniceInv::onPress() {
    auto& feedback = game().feedback;
    if (!feedback.isPlaying(core::sound::sndNabiti)) feedback.play(core::sound::sndNabiti);
    startDrag();
}

}  // namespace inventory
