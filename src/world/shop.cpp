// The shop, its front and the alley behind it.

#include <iterator>

#include "inventory/dispatch.h"
#include "inventory/inventory_panel.h"
#include "inventory/pickup.h"
#include "world/places.h"
#include "world/story_kit.h"

namespace world {

namespace {

namespace scene = core::scene;
namespace sound = core::sound;
using namespace inventory;

// In front of the shop

const InfoRow kShopFrontInfo{{"objInfoObchodVenku", &StoryInfoButton::type}, 71};
const ExitRow kIntoShop{{"objVejdiDoObchodu", &PlainExit::type}, {650, 300}, area(110, 210), scene::roomObchodUvnitr};
const ExitRow kBehindShop{{"objJdiZaObchod", &PlainExit::type}, {120, 310}, area(130, 240), scene::roomObchodvZadu};

// The hole the stone leaves, drawn over the glass.
class objDiraVeVylozeVenku : public core::GameObject {
    DRV_OBJECT(objDiraVeVylozeVenku, core::GameObject)
public:
    void onCreate() override {
        setSprite("sprDiraVeVylozeVenku");
        depth = -1;
    }
    bool answersTouch() const override { return false; }
};

class objVyloha : public core::GameObject {
    DRV_OBJECT(objVyloha, core::GameObject)
public:
    void onCreate() override {
        setSprite("sprVyloha");
        describeScene(game(), 71);  // the shop front's description
    }
    void onPress() override {
        say(game(), 72, 3);
    }
    void onItemUsed() override {
        runItemCases(runtime(), {{objKamenInv::type, [] { return true; }, [this] { shatter(); }}}, AfterActing::Stop);
    }
    void onDialogAnswer(core::Id dialog, platform::DialogStatus status) override {
        if (dialog == otazka && status == platform::DialogStatus::No) runtime().restart();
    }

    core::Id otazka;  // the blind-alley question, once asked

private:
    void shatter() {
        runtime().create<objDiraVeVylozeVenku>(396, 72);
        game().state.diraVeVyloze = 1;
        game().feedback.message(73);
        useUp(runtime(), objKamenInv::type);
        game().feedback.vibrate(21);
        game().feedback.play(sound::sndRozbiteSklo);  // heard whatever the sounds setting
        // With the man in the alley alive, his gun licence is out of reach.
        if (game().state.zabityTypekZaObchodem == 0) {
            otazka = game().feedback.question(180);
            game().settings.setAchievement(core::achievement::vyloha);
        }
    }
};

void setUpShopFront(platform::Runtime& rt) {
    place(rt, kShopFrontInfo);
    rt.create<objVyloha>(405, 130);
    place(rt, kToMapFromTown);
    place(rt, kIntoShop);
    place(rt, kBehindShop);
}

// Inside the shop

const InfoRow kShopInfo{{"objInfoObchodUvnitr", &StoryInfoButton::type}, 65};

// The cashier's body: the day's takings, once.
class objProdavacMrtvy : public core::GameObject {
    DRV_OBJECT(objProdavacMrtvy, core::GameObject)
public:
    void onCreate() override {
        setSprite("sprProdavacMrtvy");
        penize = 13'000;
    }
    void onPress() override {
        if (penize != 0) {
            game().state.penize += penize;
            penize = 0;
            game().feedback.message(68);
        } else {
            game().feedback.message(69);
        }
        game().feedback.vibrate(3);
    }
    long long penize = 0;  // Kč still on him
};

bool cashierLiesDead(const platform::Runtime& rt) { return rt.find<objProdavacMrtvy>() != nullptr; }

class objProdavac : public core::GameObject {
    DRV_OBJECT(objProdavac, core::GameObject)
public:
    void onCreate() override {
        setSprite("sprProdavac");
        describeScene(game(), 65);  // the shop's description
    }
    void onPress() override {
        say(game(), game().state.diraVeVyloze == 1 ? 67 : 66, 3);
    }
    void onItemUsed() override {
        runItemCases(runtime(), {{objFlaskaInv::type, [] { return true; }, [this] { die(); }}}, AfterActing::Stop);
    }

private:
    void die() {
        runtime().create<objProdavacMrtvy>(215, 445);
        destroy();
        say(game(), 70, 21);
        game().feedback.play(sound::sndRozbitaHlava);
        game().settings.recordKill();
    }
};

// The goods on the shelf: bought from the living cashier, taken free from
// the dead one.
struct ShelfRow {
    ObjectType type;
    Point at;
    const char* sprite;
    const ObjectType& kind;
    long long price;  // Kč
    int takenFree;    // pop-up
    int bought;       // pop-up
    int shortOfMoney;
};

class ShelfGood : public core::GameObject {
    DRV_OBJECT_FAMILY(ShelfGood, core::GameObject)
public:
    explicit ShelfGood(const ShelfRow& row) : row_(row) {}
    const ObjectType& objectType() const override { return row_.type; }
    void onCreate() override { setSprite(row_.sprite); }
    void onPress() override {
        if (cashierLiesDead(runtime())) pickUp(*this, {row_.kind, row_.takenFree});
        else pickUp(*this, {row_.kind, row_.bought, row_.price}, {enoughMoney(game(), row_.price, row_.shortOfMoney)});
    }

private:
    const ShelfRow& row_;
};

const ShelfRow kShelf[] = {
    {{"objKleste", &ShelfGood::type}, {90, 150}, "sprKleste", objKlesteInv::type, 500, 57, 58, 56},
    {{"objRukavice", &ShelfGood::type}, {90, 235}, "sprRukavice", objRukaviceInv::type, 5'000, 60, 61, 59},
    {{"objKufrik", &ShelfGood::type}, {90, 320}, "sprKufrik", objKufrikInv::type, 13'000, 63, 64, 62},
};

// Frame 0 records, frame 1 is the camera knocked out.
class objKameravObchode : public core::GameObject {
    DRV_OBJECT(objKameravObchode, core::GameObject)
public:
    void onCreate() override {
        setSprite("sprKameravObchode");
        zneskodnena = 0;
    }
    void onPress() override {
        say(game(), zneskodnena == 1 ? 77 : 74, 3);
    }
    void onItemUsed() override {
        runItemCases(runtime(), {{objKlesteInv::type, [this] { return zneskodnena == 0; }, [this] { cut(); }}},
                     AfterActing::Stop);
    }

    int zneskodnena = 0;  // disabled

private:
    // Only the hole in the window takes the cashier's eyes off the camera;
    // his death alone does not open the way to it.
    void cut() {
        if (game().state.diraVeVyloze == 1) {
            zneskodnena = 1;
            frame = 1;
            say(game(), 76, 3);
        } else {
            say(game(), 75, 21);
        }
    }
};

// The shop window from inside: shows the hole once there is one, and the
// living cashier staring at it. The hole is made outside, so it shows from
// the first frame in here.
class objDiraUvnitr : public core::GameObject {
    DRV_OBJECT(objDiraUvnitr, core::GameObject)
public:
    void onCreate() override {
        setSprite("sprVylohaZevnitr");
        showTheHole();
    }
    void onReturn() override { showTheHole(); }
    bool answersTouch() const override { return false; }

private:
    void showTheHole() {
        if (game().state.diraVeVyloze != 1 || showing(kHoled)) return;
        setSprite(kHoled);
        if (auto* cashier = runtime().find<objProdavac>()) cashier->setSprite("sprTypekZmateny");
    }

    static constexpr const char* kHoled = "sprDiravObchode";
};

// Out of the shop, unless the camera saw the cashier die.
class ShopExit : public PlainExit {
public:
    using PlainExit::PlainExit;
    void onPress() override {
        if (caughtOnCamera()) startEnding(runtime(), Ending::ArrestShopCamera);
        else PlainExit::onPress();
    }

private:
    bool caughtOnCamera() const {
        return cashierLiesDead(runtime()) && runtime().find<objKameravObchode>()->zneskodnena == 0;
    }
};

const ExitRow kOutOfShop{
    {"objVyjdizObchodu", &PlainExit::type}, {450, 500}, picture("sprSipkaDolu"), scene::roomObchodVenku};

void setUpShop(platform::Runtime& rt) {
    place(rt, kShopInfo);
    rt.create<objProdavac>(420, 255);
    for (const ShelfRow& row : kShelf) rt.create<ShelfGood>(row.at.x, row.at.y, row);
    rt.create<objKameravObchode>(660, 60);
    rt.create<objDiraUvnitr>(620, 265);
    rt.create<ShopExit>(kOutOfShop.at.x, kOutOfShop.at.y, kOutOfShop);
}

// The alley behind the shop

const InfoRow kAlleyInfo{{"objInfoObchodVzadu", &StoryInfoButton::type}, 50};
const ExitRow kOutOfAlley{
    {"objVratSeZeZadu", &PlainExit::type}, {640, 495}, picture("sprSipkaDolu"), scene::roomObchodVenku};
const ExamineRow kCaricature{{"objPica", &ExamineOnly::type}, {150, 190}, area(130, 130), 55};

// What the man in the alley carries, in the order a search hands it over.
const ObjectType* const kPockets[] = {&objZbrojniPrukaz::type, &objBaterka::type};

class objTypekvZadu : public core::GameObject {
    DRV_OBJECT(objTypekvZadu, core::GameObject)
public:
    void onCreate() override {
        setSprite("sprTypekvZadu");
        obrany = 0;
        describeScene(game(), 50);  // the alley's description
    }
    void onPress() override {
        if (obrany == 1) {
            say(game(), 53, 3);
        } else if (!living()) {
            search();
        } else {
            say(game(), 51, 3);
        }
    }
    // The bottle's ending clears the inventory, which ends the scan.
    void onItemUsed() override {
        auto ifLiving = [this] { return living(); };
        runItemCases(runtime(),
                     {{objKamenInv::type, ifLiving, [this] { die(); }},
                      {objFlaskaInv::type, ifLiving, [this] { startEnding(runtime(), Ending::AlleyDeath); }}},
                     AfterActing::ScanOn);
    }

    int obrany = 0;       // searched: his pockets are empty
    size_t vydano = 0;    // how many of his things the player has got

private:
    bool living() const { return showing("sprTypekvZadu"); }

    void die() {
        setSprite("sprTypekvZaduMrtvy");
        say(game(), 54, 21);
        game().feedback.play(sound::sndRozbitaHlava);
        game().state.zabityTypekZaObchodem = 1;
        game().settings.recordKill();
    }
    // Hands over what fits; the rest stays on him for a later search.
    void search() {
        while (vydano < std::size(kPockets) && scrVlozitDoInventare(runtime(), *kPockets[vydano])) ++vydano;
        if (vydano < std::size(kPockets)) {
            say(game(), 32, 21);
            return;
        }
        obrany = 1;
        say(game(), 52, 3);
    }
};

void setUpAlley(platform::Runtime& rt) {
    place(rt, kAlleyInfo);
    rt.create<objTypekvZadu>(420, 300);
    place(rt, kOutOfAlley);
    place(rt, kCaricature);
}

}  // namespace

std::vector<platform::SceneDef> shopScenes() {
    return {
        {scene::roomObchodVenku, true, "bgObchodVenku", setUpShopFront},
        {scene::roomObchodUvnitr, true, "bgObchodUvnitr", setUpShop},
        {scene::roomObchodvZadu, true, "bgObchodvZadu", setUpAlley},
    };
}

}  // namespace world
