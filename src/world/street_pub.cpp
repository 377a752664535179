// The street where play begins, the front of the pub and the pub.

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

// Things lying about and drinks on the counter: a tap takes them, for a
// price or free.
struct GoodsRow {
    ObjectType type;
    Point at;
    const char* sprite;
    const ObjectType& kind;
    int taken;            // pop-up once taken
    long long price = 0;  // Kč; 0 is free
    int shortOfMoney = 0;
    int inventoryFull = 32;
    int entryPopup = 0;   // the scene's description, shown on creation, or 0
};

class StreetPubGoods : public core::GameObject {
    DRV_OBJECT_FAMILY(StreetPubGoods, core::GameObject)
public:
    explicit StreetPubGoods(const GoodsRow& row) : row_(row) {}
    const ObjectType& objectType() const override { return row_.type; }
    void onCreate() override {
        setSprite(row_.sprite);
        fitFingertip(*this);
        if (row_.entryPopup) describeScene(game(), row_.entryPopup);
    }
    void onPress() override {
        Gift gift{row_.kind, row_.taken, row_.price, row_.inventoryFull};
        // The money is tested before the room in the inventory.
        if (row_.price) pickUp(*this, gift, {enoughMoney(game(), row_.price, row_.shortOfMoney)});
        else pickUp(*this, gift);
    }

private:
    const GoodsRow& row_;
};

void place(platform::Runtime& rt, const GoodsRow& row) { rt.create<StreetPubGoods>(row.at.x, row.at.y, row); }

// The street

const InfoRow kStreetInfo{{"objInfoUlice", &StoryInfoButton::type}, 8};
const ExitRow kStreetToMap{
    {"objJdiNaMapuzUlice", &PlainExit::type}, kMapExitAt, picture("sprMapa"), scene::roomMapa};
const GoodsRow kBrokenBottle{.type = {"objFlaska", &StreetPubGoods::type}, .at = {600, 500}, .sprite = "sprFlaska",
                             .kind = objFlaskaInv::type, .taken = 7, .inventoryFull = 6};

class objHoumles : public core::GameObject {
    DRV_OBJECT(objHoumles, core::GameObject)
public:
    void onCreate() override {
        setSprite("sprHoumlesZivy");
        describeScene(game(), 8);  // the street's description
    }
    void onPress() override {
        if (!living()) return;
        say(game(), poPivu == 1 ? 9 : 10, 3);
    }
    void onItemUsed() override {
        auto ifLiving = [this] { return living(); };
        runItemCases(runtime(),
                     {{objFlaskaInv::type, ifLiving, [this] { die(); }},
                      {objPivoInv::type, ifLiving, [this] { drinkBeer(); }},
                      {objAbsinthInv::type, ifLiving, [this] { drinkAbsinthe(); }}},
                     AfterActing::ScanOn);
    }
    void onDialogAnswer(core::Id dialog, platform::DialogStatus status) override {
        if (dialog == otazka && status == platform::DialogStatus::No) runtime().restart();
    }
    bool answersTouch() const override { return living(); }

    int poPivu = 0;      // has had the beer
    int poAbsinthu = 0;  // has had the absinthe
    core::Id otazka;     // the blind-alley question, once asked

private:
    bool living() const { return showing("sprHoumlesZivy"); }

    void die() {
        setSprite("sprHoumlesMrtvy");
        game().feedback.vibrate(21);
        game().feedback.play(sound::sndRozbitaHlava);
        // Without both drinks the gun store or the silencer is lost for good.
        if (poPivu == 0 || poAbsinthu == 0) {
            otazka = game().feedback.question(179);
            game().settings.setAchievement(core::achievement::houmles);
        }
        game().settings.recordKill();
    }
    void drinkBeer() {
        game().feedback.message(11);
        useUp(runtime(), objPivoInv::type);
        poPivu = 1;
        game().state.obchodSeZbranemi = 1;
        game().feedback.vibrate(3);
        game().feedback.play(sound::sndPiti);
    }
    // The silencer may take the very slot the absinthe leaves.
    void drinkAbsinthe() {
        game().feedback.message(12);
        poAbsinthu = 1;
        useUp(runtime(), objAbsinthInv::type);
        scrVlozitDoInventare(runtime(), objTlumicInv::type);
        game().feedback.vibrate(3);
        game().feedback.play(sound::sndPiti);
    }
};

// The orange graffiti of the street picture leads to the game's web site.
class objUliceGraffiti : public core::GameObject {
    DRV_OBJECT(objUliceGraffiti, core::GameObject)
public:
    void onCreate() override { setTouchArea(170, 95); }
    void onPress() override {
        game().feedback.vibrate(3);
        game().services().urls.open(game().config().websiteUrl);
    }
};

void setUpStreet(platform::Runtime& rt) {
    place(rt, kStreetInfo);
    rt.create<objHoumles>(330, 470);
    place(rt, kBrokenBottle);
    rt.create<objUliceGraffiti>(525, 350);
    place(rt, kStreetToMap);
}

// In front of the pub

const InfoRow kPubFrontInfo{{"objInfoHospodaVenku", &StoryInfoButton::type}, 14};
const ExitRow kIntoPub{{"objJdiDoHospody", &PlainExit::type}, {500, 320}, area(120, 210), scene::roomHospodaUvnitr};
const ExamineRow kPubSign{{"objCedule", &ExamineOnly::type}, {260, 95}, area(260, 80), 17};
const ExamineRow kPubWindow{{"objOkno", &ExamineOnly::type}, {250, 290}, area(200, 130), 18};
const GoodsRow kBatteries{.type = {"objBaterky", &StreetPubGoods::type}, .at = {640, 495}, .sprite = "sprBaterky",
                          .kind = objBaterkyInv::type, .taken = 15, .entryPopup = 14};

void setUpPubFront(platform::Runtime& rt) {
    place(rt, kPubFrontInfo);
    place(rt, kBatteries);
    place(rt, kToMapFromTown);
    place(rt, kIntoPub);
    place(rt, kPubSign);
    place(rt, kPubWindow);
}

// Inside the pub

const InfoRow kPubInfo{{"objInfoHospoda", &StoryInfoButton::type}, 19};
const GoodsRow kMatches{.type = {"objSirky", &StreetPubGoods::type}, .at = {390, 352}, .sprite = "sprSirky",
                        .kind = objSirkyInv::type, .taken = 33};
const GoodsRow kBeer{.type = {"objPivo", &StreetPubGoods::type}, .at = {460, 330}, .sprite = "sprPivo",
                     .kind = objPivoInv::type, .taken = 35, .price = 12, .shortOfMoney = 36};
const GoodsRow kAbsinthe{.type = {"objAbsinth", &StreetPubGoods::type}, .at = {530, 325}, .sprite = "sprAbsinth",
                         .kind = objAbsinthInv::type, .taken = 49, .price = 360, .shortOfMoney = 34};
const GoodsRow kWhiskey{.type = {"objWhiskey", &StreetPubGoods::type}, .at = {600, 325}, .sprite = "sprWhiskey",
                        .kind = objWhiskeyInv::type, .taken = 37, .price = 500, .shortOfMoney = 38};

// What the living barman says to an item he will not take.
struct BarmanRefusal {
    const ObjectType& kind;
    int message;
};
const BarmanRefusal kBarmanRefusals[] = {
    {objSirkyInv::type, 22},     {objPivoInv::type, 23},          {objWhiskeyInv::type, 24},
    {objAbsinthInv::type, 25},   {objBaterkyInv::type, 26},       {objTlumicInv::type, 27},
    {objBaterka::type, 28},      {objPistoleInv::type, 29},       {objPistoleSTlumicem::type, 29},
    {objBrokovniceInv::type, 29},
};

class objBarman : public core::GameObject {
    DRV_OBJECT(objBarman, core::GameObject)
public:
    void onCreate() override {
        setSprite("sprBarman");
        describeScene(game(), 19);  // the pub's description
    }
    void onPress() override {
        say(game(), living() ? 20 : 31, 3);
    }
    void onItemUsed() override {
        auto ifLiving = [this] { return living(); };
        std::vector<ItemCase> cases{{objFlaskaInv::type, ifLiving, [this] { die(); }}};
        for (const BarmanRefusal& r : kBarmanRefusals)
            cases.push_back({r.kind, ifLiving, [this, &r] {
                                 say(game(), r.message, 3);
                             }});
        cases.push_back({objAtomovkaInv::type, ifLiving, [this] { takeWarhead(); }});
        runItemCases(runtime(), cases, AfterActing::ScanOn);
    }

    bool living() const { return showing("sprBarman"); }

    int poustiDal = 0;  // has taken the warhead: the secret room is open

private:
    void die() {
        setSprite("sprBarmanMrtvy");
        say(game(), 21, 21);
        game().feedback.play(sound::sndRozbitaHlava);
        game().settings.recordKill();
    }
    void takeWarhead() {
        game().feedback.message(30);
        useUp(runtime(), objAtomovkaInv::type);
        poustiDal = 1;
        game().feedback.vibrate(15);
    }
};

const objBarman& barman(platform::Runtime& rt) { return *rt.find<objBarman>(); }

// Out of the pub, unless the barman lies dead in it: then the police wait.
class PubExit : public PlainExit {
public:
    using PlainExit::PlainExit;
    void onPress() override {
        if (barman(runtime()).living()) PlainExit::onPress();
        else startEnding(runtime(), Ending::ArrestBarman);
    }
};

// The back door opens only once the barman has taken the warhead; until
// then a tap does nothing at all. It shows itself ajar from then on.
class SecretDoor : public PlainExit {
public:
    using PlainExit::PlainExit;
    void onStep() override { frame = answersTouch() ? kAjar : kShut; }
    void onPress() override {
        if (answersTouch()) PlainExit::onPress();
    }
    bool answersTouch() const override { return barman(runtime()).poustiDal == 1; }

private:
    static constexpr int kShut = 0, kAjar = 1;
};

const ExitRow kOutOfPub{
    {"objVyjdizHospody", &PlainExit::type}, {380, 500}, picture("sprSipkaDolu"), scene::roomHospodaVenku};
const ExitRow kToSecretRoom{{"objJdiDoTajneMistnosti", &PlainExit::type}, {80, 270}, picture("sprTajneDvere"),
                            scene::roomHospodaTajnaMistnost};

void setUpPub(platform::Runtime& rt) {
    place(rt, kPubInfo);
    rt.create<objBarman>(250, 265);
    place(rt, kMatches);
    place(rt, kBeer);
    place(rt, kAbsinthe);
    place(rt, kWhiskey);
    rt.create<SecretDoor>(kToSecretRoom.at.x, kToSecretRoom.at.y, kToSecretRoom);
    rt.create<PubExit>(kOutOfPub.at.x, kOutOfPub.at.y, kOutOfPub);
}

}  // namespace

std::vector<platform::SceneDef> streetAndPubScenes() {
    return {
        {scene::roomUlice, true, "bgUlice", setUpStreet},
        {scene::roomHospodaVenku, true, "bgHospodaVenku", setUpPubFront},
        {scene::roomHospodaUvnitr, true, "bgHospodaUvnitr", setUpPub},
    };
}

}  // namespace world
