// The gun store, found on the map once the hobo has told of it.

#include "inventory/dispatch.h"
#include "inventory/pickup.h"
#include "world/places.h"
#include "world/story_kit.h"

namespace world {

namespace {

namespace scene = core::scene;
using namespace inventory;

const InfoRow kGunStoreInfo{{"objInfoObchodSeZbranemi", &StoryInfoButton::type}, 78};
// On show but not for sale: a press only gives message 82, and it has no row in kWeapons.
const ExamineRow kReservedChainsaw{{"objMotorovka", &ExamineOnly::type}, {610, 150}, picture("sprMotorovka"), 82};

// A weapon for sale: money first, then the licence, then room for it.
struct WeaponRow {
    ObjectType type;
    Point at;
    const char* sprite;
    const ObjectType& kind;
    long long price;  // Kč
    int bought;       // pop-up
    int noLicence;
    int shortOfMoney;
};

// One class serves all the weapons, with the row supplying everything that differs.
class WeaponForSale : public core::GameObject {
    DRV_OBJECT_FAMILY(WeaponForSale, core::GameObject)
public:
    explicit WeaponForSale(const WeaponRow& row) : row_(row) {}
    // Makes each weapon go by its own row's type instead of the shared WeaponForSale::type.
    const ObjectType& objectType() const override { return row_.type; }
    void onCreate() override { setSprite(row_.sprite); }
    void onPress() override {
        // The order of the conditions decides which refusal is heard: without money or licence,
        // the pistol answers 85 for the money, not 84 for the licence.
        pickUp(*this, {row_.kind, row_.bought, row_.price},
               {enoughMoney(game(), row_.price, row_.shortOfMoney),
                {[this] { return runtime().find<objZbrojniPrukaz>() != nullptr; }, row_.noLicence}});
    }

private:
    // Held by reference, so the row must outlive the object; those in kWeapons are static.
    const WeaponRow& row_;
};

// The last three numbers are bought, no licence and short of money, the reverse of the order in
// which they are checked. The pistol costs 6,000 and says 83 once bought, 84 without the licence
// and 85 without the money.
const WeaponRow kWeapons[] = {
    {{"objPistole", &WeaponForSale::type}, {480, 345}, "sprPistole", objPistoleInv::type, 6'000, 83, 84, 85},
    {{"objBrokovnice", &WeaponForSale::type}, {620, 345}, "sprBrokovnice", objBrokovniceInv::type, 13'000, 86, 87, 88},
    {{"objAtomovka", &WeaponForSale::type}, {160, 330}, "sprAtomovka", objAtomovkaInv::type, 500'000, 89, 90, 91},
};

// Free, and no licence needed.
class objKamen : public core::GameObject {
    DRV_OBJECT(objKamen, core::GameObject)
public:
    void onCreate() override {
        setSprite("sprKamen");
        fitFingertip(*this);
    }
    // With no price and no conditions given, neither money nor licence is asked for.
    void onPress() override { pickUp(*this, {objKamenInv::type, 80}); }
};

// What the seller does with an item dropped on him, in the order he looks.
struct SellerShoots {
    const ObjectType& kind;
    Ending ending;
};
// The warhead is the one item here with a different ending: NukeShotBySeller sets konec 1, so the
// nuclear scene shows message 126.
const SellerShoots kSellerShoots[] = {
    {objFlaskaInv::type, Ending::ShotBySeller},     {objPistoleInv::type, Ending::ShotBySeller},
    {objPistoleSTlumicem::type, Ending::ShotBySeller}, {objKamenInv::type, Ending::ShotBySeller},
    {objBrokovniceInv::type, Ending::ShotBySeller}, {objAtomovkaInv::type, Ending::NukeShotBySeller},
};

struct SellerLine {
    const ObjectType& kind;
    int message;
    bool vibratesFirst;
};
// Harmless to him, so he only answers and the game goes on.
const SellerLine kSellerLines[] = {{objTlumicInv::type, 127, true}, {objBaterka::type, 128, false}};

// A former soldier: anything that could hurt him, he shoots first.
class objProdavacZbrani : public core::GameObject {
    DRV_OBJECT(objProdavacZbrani, core::GameObject)
public:
    void onCreate() override {
        setSprite("sprProdavacZbrani");
        describeScene(game(), 78);  // the gun store's description
    }
    void onPress() override {
        say(game(), 79, 3);
    }
    void onItemUsed() override {
        // The cases have no condition beyond the item itself, so what is dropped on him alone
        // decides the outcome.
        auto always = [] { return true; };
        std::vector<ItemCase> cases;
        for (const SellerShoots& s : kSellerShoots)
            cases.push_back({s.kind, always, [this, &s] { startEnding(runtime(), s.ending); }});
        for (const SellerLine& l : kSellerLines)
            cases.push_back({l.kind, always, [this, &l] { answer(l); }});
        runItemCases(runtime(), cases, AfterActing::Stop);
    }

private:
    // Both kinds of answer give the same vibration; the flag only sets whether it comes before or
    // after the message.
    void answer(const SellerLine& line) {
        if (line.vibratesFirst) game().feedback.vibrate(3);
        game().feedback.message(line.message);
        if (!line.vibratesFirst) game().feedback.vibrate(3);
    }
};

void setUpGunStore(platform::Runtime& rt) {
    place(rt, kGunStoreInfo);
    rt.create<objProdavacZbrani>(330, 250);
    // Passes the table's own row, not a copy, because the weapon keeps a reference to it.
    for (const WeaponRow& row : kWeapons) rt.create<WeaponForSale>(row.at.x, row.at.y, row);
    rt.create<objKamen>(500, 495);
    place(rt, kToMapFromTown);
    place(rt, kReservedChainsaw);
}

}  // namespace

std::vector<platform::SceneDef> gunStoreScenes() {
    return {{scene::roomObchodSeZbranema, true, "bgObchodSeZbranema", setUpGunStore}};
}

}  // namespace world
