// The shop front and its window, the shop with its cashier, shelf, camera
// and exit, and the man in the alley, played through the headless runtime.

#include <algorithm>
#include <stdexcept>

#include "inventory/inventory_panel.h"
#include "story_fixture.h"

using testing_support::StoryTest;
namespace scene = core::scene;
using namespace inventory;
using Kinds = std::vector<const platform::ObjectType*>;

namespace {

// The helpers that kill, hole or cut enter the room they need, close the messages and clear the
// record, so a test that calls one counts just what happens afterwards. The player is left
// standing in the helper's last room.
struct ShopTest : StoryTest {
    // Kills recorded since the transcript was cleared.
    long kills() {
        auto writes = g.events("ini-write");
        // A kill writes two keys; counting just this one makes it a single kill. Searching
        // backwards from position 0 can match at the very start alone.
        return std::count_if(writes.begin(), writes.end(),
                             [](const std::string& w) { return w.rfind("achievementy.tvojeVrazdy=", 0) == 0; });
    }
    // A helper may run after another that left the item in the inventory, so it is given just when
    // it is missing.
    void take(const platform::ObjectType& kind) {
        if (!carries(kind)) carry({&kind});
    }
    // The stone on the man in the alley: he dies and the stone stays.
    void killTheManInTheAlley() {
        enter(scene::roomObchodvZadu);
        take(objKamenInv::type);
        g.run("drag objKamenInv objTypekvZadu");
        closeMessages();
        clear();
    }
    // The same stone through the window, which asks nothing now.
    void holeTheWindow() {
        // The man has to die first: with him alive, the stone through the window brings up the
        // blind alley question. The throw uses up the stone.
        killTheManInTheAlley();
        enter(scene::roomObchodVenku);
        g.run("drag objKamenInv objVyloha");
        closeMessages();
        ASSERT_EQ(g.state().diraVeVyloze, 1);
        clear();
    }
    void killTheCashier() {
        enter(scene::roomObchodUvnitr);
        take(objFlaskaInv::type);
        g.run("drag objFlaskaInv objProdavac");
        closeMessages();
        ASSERT_NE(g.runtime().findVisibleByName("objProdavacMrtvy"), nullptr);
        clear();
    }
    // Works once the window is holed: before that the pliers leave the camera running. Call
    // holeTheWindow() first in the same play.
    void cutTheCamera() {
        enter(scene::roomObchodUvnitr);
        take(objKlesteInv::type);
        g.run("drag objKlesteInv objKameravObchode");
        closeMessages();
        ASSERT_EQ(object("objKameravObchode").frame, 1);
        clear();
    }
};

}  // namespace

// The shop front and its window

TEST_F(ShopTest, TheShopWindowIsReachedFromAPixelAway) {
    enter(scene::roomObchodVenku);
    carry({&objKamenInv::type});
    platform::Box window = object("objVyloha").bbox(), stone = object("objKamenInv").bbox();
    // A drag to a point puts the middle of the stone there, so half its width is added to place
    // its left edge. Say the window ends at 300 and the stone is 40 wide: x = 321.5 puts the edge
    // at 301.5, and 320.5 puts it at 300.5.
    double halfStone = (stone.right - stone.left) / 2;
    // The stone's left edge a pixel and a half right of the window: too far.
    g.run("drag objKamenInv " + std::to_string(window.right + halfStone + 1.5) + " 130");
    EXPECT_EQ(g.state().diraVeVyloze, 0);
    EXPECT_TRUE(messages().empty());
    // Half a pixel right of it: the window is hit.
    g.run("drag objKamenInv " + std::to_string(window.right + halfStone + 0.5) + " 130");
    EXPECT_EQ(g.state().diraVeVyloze, 1);
    EXPECT_EQ(messages(), std::vector<int>{73});
}

TEST_F(ShopTest, TheWindowSpeaksOfItselfAndTheStoneHolesItWithTheGlassHeardEvenWithSoundsOff) {
    enter(scene::roomObchodVenku);
    g.run("tap objVyloha");
    EXPECT_EQ(messages(), std::vector<int>{72});
    EXPECT_EQ(vibrations(), std::vector<int>{3});
    closeMessages();
    clear();

    g.state().zvuky = 0;
    carry({&objKamenInv::type});
    g.run("drag objKamenInv objVyloha");
    EXPECT_EQ(messages(), std::vector<int>{73});
    EXPECT_EQ(questions(), std::vector<int>{180});  // the man in the alley still lives
    EXPECT_EQ(vibrations(), std::vector<int>{21});
    // Compares the whole event, priority included, where sounds() gives the bare names.
    EXPECT_EQ(g.events("sound"), std::vector<std::string>{"sndRozbiteSklo priority=1"});
    EXPECT_EQ(g.state().diraVeVyloze, 1);
    EXPECT_FALSE(carries(objKamenInv::type));
    EXPECT_EQ(slots(), "-,-,-,-,-,-,-,-,-,-,-,-");
    platform::Object& hole = object("objDiraVeVylozeVenku");
    EXPECT_EQ(hole.x, 396);
    EXPECT_EQ(hole.y, 72);
    EXPECT_TRUE(dataHas("vyloha=1")) << "the blind alley is written before any answer";
}

TEST_F(ShopTest, TheBlindAlleyAnsweredNoRestartsAndYesPlaysOnWithTheWindowHoled) {
    for (auto [answer, restarts] : {std::pair{"no", true}, std::pair{"yes", false}}) {
        SCOPED_TRACE(answer);
        // A fresh play for each answer, so that the hole and the open messages of one pass do not
        // carry over into the other.
        startPlay();
        enter(scene::roomObchodVenku);
        carry({&objKamenInv::type});
        g.run("drag objKamenInv objVyloha");
        g.run(std::string("answer ") + answer + "\nstep");
        EXPECT_EQ(g.events("restart").size(), restarts ? 1u : 0u);
        closeMessages();  // message 73 outlives the restart, as a phone's dialog would
        if (restarts) {
            EXPECT_EQ(scene(), scene::roomStart.value);
            continue;
        }
        EXPECT_EQ(scene(), scene::roomObchodVenku.value);
        // Leaving and coming back has the room set up again, so the hole must come from the kept
        // state and not from the throw.
        enter(scene::roomObchodvZadu);
        enter(scene::roomObchodVenku);
        EXPECT_EQ(g.state().diraVeVyloze, 1);
        EXPECT_NE(g.runtime().findVisibleByName("objDiraVeVylozeVenku"), nullptr);
    }
}

TEST_F(ShopTest, TheStoneThatKillsTheManInTheAlleyStaysAndThenBreaksTheWindowWithoutAQuestion) {
    g.state().zvuky = 0;
    enter(scene::roomObchodvZadu);
    carry({&objKamenInv::type});
    g.run("drag objKamenInv objTypekvZadu");
    EXPECT_EQ(messages(), std::vector<int>{54});
    EXPECT_EQ(vibrations(), std::vector<int>{21});
    EXPECT_TRUE(sounds().empty());  // his smashed head follows the sounds setting
    EXPECT_EQ(kills(), 1);
    EXPECT_EQ(g.state().zabityTypekZaObchodem, 1);
    // He keeps his object and just changes its look, so later taps and drags still go to
    // objTypekvZadu.
    EXPECT_EQ(lookOf("objTypekvZadu"), "sprTypekvZaduMrtvy");
    EXPECT_EQ(slots(), "objKamenInv,-,-,-,-,-,-,-,-,-,-,-");
    closeMessages();

    enter(scene::roomObchodVenku);
    g.run("drag objKamenInv objVyloha");
    EXPECT_EQ(messages(), std::vector<int>{73});
    EXPECT_TRUE(questions().empty());
    EXPECT_EQ(sounds(), std::vector<std::string>{"sndRozbiteSklo"});
    // Searching for the key without a value proves that nothing was written for it, whatever the
    // number.
    EXPECT_FALSE(dataHas("vyloha="));
    EXPECT_FALSE(carries(objKamenInv::type));
}

// The man in the alley

TEST_F(ShopTest, TheManInTheAlleyLooksAtArtDiesIsSearchedOnceAndDeadTakesNoItem) {
    enter(scene::roomObchodvZadu);
    carry({&objKamenInv::type, &objFlaskaInv::type});
    g.run("tap objTypekvZadu");
    EXPECT_EQ(messages(), std::vector<int>{51});
    EXPECT_EQ(vibrations(), std::vector<int>{3});
    closeMessages();
    g.run("drag objKamenInv objTypekvZadu");
    closeMessages();
    clear();

    g.run("drag objKamenInv objTypekvZadu\ndrag objFlaskaInv objTypekvZadu");
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(vibrations().empty());
    // On the living man the bottle leads to the death scene; on the dead one it must leave the
    // player where he is.
    EXPECT_EQ(scene(), scene::roomObchodvZadu.value);
    // Counted from the clear above, which came after his death: the second stone adds no kill.
    EXPECT_EQ(kills(), 0);
    EXPECT_EQ(slots(), "objKamenInv,objFlaskaInv,-,-,-,-,-,-,-,-,-,-");

    g.run("tap objTypekvZadu");
    EXPECT_EQ(messages(), std::vector<int>{52});
    EXPECT_EQ(vibrations(), std::vector<int>{3});
    EXPECT_EQ(slots(), "objKamenInv,objFlaskaInv,objZbrojniPrukaz,objBaterka,-,-,-,-,-,-,-,-");
    closeMessages();
    clear();
    g.run("tap objTypekvZadu\nanswer ok\ntap objTypekvZadu");
    EXPECT_EQ(messages(), (std::vector<int>{53, 53}));
    EXPECT_EQ(vibrations(), (std::vector<int>{3, 3}));
    EXPECT_EQ(slots(), "objKamenInv,objFlaskaInv,objZbrojniPrukaz,objBaterka,-,-,-,-,-,-,-,-");
}

TEST_F(ShopTest, ASearchWithoutRoomGivesWhatFitsAndKeepsTheRestOnHimUntilThereIsRoom) {
    killTheManInTheAlley();
    // The two things in his pockets are kept out of the fillers, since finding them in the
    // inventory must mean that they came from him.
    Kinds fillers = fillInventory({&objZbrojniPrukaz::type, &objBaterka::type});
    // Eleven fillers beside the stone make the 12 slots full. The steps below use them up one at a
    // time, so the exact number matters.
    ASSERT_EQ(fillers.size(), 11u);

    g.run("tap objTypekvZadu");  // no room at all: nothing leaves his pockets
    EXPECT_EQ(messages(), std::vector<int>{32});
    EXPECT_EQ(vibrations(), std::vector<int>{21});
    EXPECT_FALSE(carries(objZbrojniPrukaz::type));
    closeMessages();
    clear();

    useUp(g.runtime(), *fillers[0]);
    g.run("tap objTypekvZadu");  // room for one: the licence comes first
    EXPECT_EQ(messages(), std::vector<int>{32});
    EXPECT_EQ(vibrations(), std::vector<int>{21});
    EXPECT_TRUE(carries(objZbrojniPrukaz::type));
    EXPECT_FALSE(carries(objBaterka::type));
    closeMessages();
    clear();

    useUp(g.runtime(), *fillers[1]);
    g.run("tap objTypekvZadu");  // the flashlight waited for him
    EXPECT_EQ(messages(), std::vector<int>{52});
    EXPECT_EQ(vibrations(), std::vector<int>{3});
    EXPECT_TRUE(carries(objBaterka::type));
    closeMessages();
    clear();

    // The first two fillers are gone already, so the rest begins at index 2. With them used up, a
    // search that gives nothing can no longer be blamed on a full inventory.
    useUpAll(Kinds(fillers.begin() + 2, fillers.end()));
    std::string searched = slots();
    g.run("tap objTypekvZadu");  // room now, but nothing more on him
    EXPECT_EQ(messages(), std::vector<int>{53});
    EXPECT_EQ(slots(), searched);
}

TEST_F(ShopTest, TheBottleOnTheLivingManInTheAlleyIsTheDeathInTheAlley) {
    enter(scene::roomObchodvZadu);
    carry({&objFlaskaInv::type, &objKamenInv::type});
    g.run("drag objFlaskaInv objTypekvZadu");
    EXPECT_EQ(scene(), scene::roomObchodMrtvy.value);
    EXPECT_EQ(g.runtime().find<objInventar>(), nullptr);
    EXPECT_TRUE(g.runtime().instances(objInvParent::type).empty());
    EXPECT_EQ(vibrations(), std::vector<int>{3});
    EXPECT_EQ(messages(), std::vector<int>{134});
    // The player is the one who dies here, so no kill may be recorded.
    EXPECT_EQ(kills(), 0);
}

// The shop

TEST_F(ShopTest, TheCashierWarnsUntilTheWindowIsHoledThenStaresAtTheHoleConfused) {
    enter(scene::roomObchodUvnitr);
    g.run("tap objProdavac");
    EXPECT_EQ(messages(), std::vector<int>{66});
    EXPECT_EQ(vibrations(), std::vector<int>{3});
    EXPECT_EQ(lookOf("objProdavac"), "sprProdavac");
    // One object stands for the window from inside, whole or holed, and changes its look. At the
    // front the hole is a separate object that appears over the window.
    EXPECT_EQ(lookOf("objDiraUvnitr"), "sprVylohaZevnitr");
    closeMessages();

    holeTheWindow();
    enter(scene::roomObchodUvnitr);  // before its first step: the first frame shows the hole
    EXPECT_EQ(lookOf("objProdavac"), "sprTypekZmateny");
    EXPECT_EQ(lookOf("objDiraUvnitr"), "sprDiravObchode");
    g.run("tap objProdavac");
    EXPECT_EQ(messages(), std::vector<int>{67});
    EXPECT_EQ(vibrations(), std::vector<int>{3});
}

TEST_F(ShopTest, TheBottleKillsTheCashierWhateverTheWindowAndTheCamera) {
    struct Before {
        const char* what;
        bool hole, cameraCut;
    };
    // A cut camera with a whole window is left out, because the pliers do nothing to the camera
    // until there is a hole.
    for (Before before : {Before{"all whole", false, false}, Before{"holed", true, false},
                          Before{"holed, camera cut", true, true}}) {
        SCOPED_TRACE(before.what);
        startPlay();
        if (before.hole) holeTheWindow();
        if (before.cameraCut) cutTheCamera();
        enter(scene::roomObchodUvnitr);
        carry({&objFlaskaInv::type});
        g.run("drag objFlaskaInv objProdavac");
        EXPECT_EQ(messages(), std::vector<int>{70});
        EXPECT_EQ(vibrations(), std::vector<int>{21});
        EXPECT_EQ(sounds(), std::vector<std::string>{"sndRozbitaHlava"});
        // Holing the window kills the man in the alley too, but holeTheWindow() clears the record,
        // so this 1 is the cashier.
        EXPECT_EQ(kills(), 1);
        // The body is an object of its own, so the living cashier has to disappear as it comes, or
        // both would be in the shop.
        EXPECT_EQ(g.runtime().findVisibleByName("objProdavac"), nullptr);
        platform::Object& body = object("objProdavacMrtvy");
        EXPECT_EQ(body.x, 215);
        EXPECT_EQ(body.y, 445);
        EXPECT_TRUE(carries(objFlaskaInv::type));
        closeMessages();
    }
}

TEST_F(ShopTest, TheCashiersBodyPays13000OnceAndThenNothing) {
    killTheCashier();
    g.run("tap objProdavacMrtvy");
    EXPECT_EQ(messages(), std::vector<int>{68});
    // The play starts with 700, and the body adds its 13 000 to that.
    EXPECT_EQ(g.state().penize, 700 + 13'000);
    closeMessages();
    // enter() puts the player straight into a room. Tapping the exit would end in arrest here,
    // with the cashier dead and the camera still working.
    enter(scene::roomObchodVenku);
    enter(scene::roomObchodUvnitr);
    g.run("tap objProdavacMrtvy\nanswer ok\ntap objProdavacMrtvy");
    EXPECT_EQ(messages(), (std::vector<int>{69, 69}));
    EXPECT_EQ(vibrations(), (std::vector<int>{3, 3}));
    EXPECT_EQ(g.state().penize, 700 + 13'000);
}

namespace {

struct ShelfCase {
    const char* object;
    const platform::ObjectType* kind;
    long long price;
    // Message numbers for the three outcomes of a tap: taken with the cashier dead, bought from
    // him alive, and refused for lack of money.
    int takenFree, bought, shortOfMoney;
};

const ShelfCase kShelf[] = {
    {"objKleste", &objKlesteInv::type, 500, 57, 58, 56},
    {"objRukavice", &objRukaviceInv::type, 5'000, 60, 61, 59},
    {"objKufrik", &objKufrikInv::type, 13'000, 63, 64, 62},
};

}  // namespace

TEST_F(ShopTest, TheLivingCashierSellsEachGoodForItsPriceAndAFullInventoryKeepsTheMoney) {
    enter(scene::roomObchodUvnitr);
    for (const ShelfCase& c : kShelf) {
        SCOPED_TRACE(c.object);
        // One under the price is the closest miss: for the pliers 499 against 500.
        g.state().penize = c.price - 1;
        g.run(std::string("tap ") + c.object);
        EXPECT_EQ(messages(), std::vector<int>{c.shortOfMoney});
        EXPECT_EQ(vibrations(), std::vector<int>{21});
        EXPECT_EQ(g.state().penize, c.price - 1);
        closeMessages();
        clear();

        // Exactly the price must be enough; a check for more than the price would fail here.
        g.state().penize = c.price;
        // The kind for sale is kept out of the fillers, so that having it afterwards can mean
        // nothing but the purchase.
        buyOnceThereIsRoom(c.object, *c.kind, c.price, c.bought, fillInventory({c.kind}));
        clear();
    }
}

TEST_F(ShopTest, WithTheCashierDeadTheGoodsAreFreeEvenWhenTheMoneyWouldSuffice) {
    killTheCashier();
    // Enough for all three goods together, 500 + 5 000 + 13 000 = 18 500, so an unchanged 20 000
    // shows that they were free and not merely too dear.
    g.state().penize = 20'000;
    Kinds fillers = fillInventory({});
    g.run("tap objKleste");  // free, yet still no room
    EXPECT_EQ(messages(), std::vector<int>{32});
    EXPECT_EQ(vibrations(), std::vector<int>{21});
    EXPECT_TRUE(shows("objKleste"));
    closeMessages();
    useUpAll(fillers);
    clear();

    for (const ShelfCase& c : kShelf) {
        SCOPED_TRACE(c.object);
        g.run(std::string("tap ") + c.object);
        EXPECT_EQ(messages(), std::vector<int>{c.takenFree});
        EXPECT_EQ(vibrations(), std::vector<int>{3});
        EXPECT_EQ(g.state().penize, 20'000);
        EXPECT_FALSE(shows(c.object));
        EXPECT_TRUE(carries(*c.kind));
        closeMessages();
        clear();
    }
}

TEST_F(ShopTest, WithoutTheHoleThePliersNeverDisableTheCameraNotEvenAfterTheCashiersDeath) {
    enter(scene::roomObchodUvnitr);
    carry({&objKlesteInv::type});
    g.run("tap objKameravObchode");
    EXPECT_EQ(messages(), std::vector<int>{74});
    EXPECT_EQ(vibrations(), std::vector<int>{3});
    closeMessages();
    clear();
    // Both passes share one play, with the living cashier first because his death cannot be
    // undone. Neither pass holes the window, which is what the pliers wait for.
    for (bool cashierDead : {false, true}) {
        SCOPED_TRACE(cashierDead ? "cashier dead" : "cashier alive");
        if (cashierDead) killTheCashier();
        g.run("drag objKlesteInv objKameravObchode");
        EXPECT_EQ(messages(), std::vector<int>{75});
        EXPECT_EQ(vibrations(), std::vector<int>{21});
        closeMessages();
        EXPECT_EQ(object("objKameravObchode").frame, 0);
        EXPECT_TRUE(carries(objKlesteInv::type));
        clear();
    }
    g.run("tap objKameravObchode");
    // A working camera answers a tap with 74 and a disabled one with 77, so this confirms that
    // both tries left it running.
    EXPECT_EQ(messages(), std::vector<int>{74});
}

TEST_F(ShopTest, OnceTheWindowIsHoledThePliersKnockTheCameraOutForGoodWhetherTheCashierLivesOrNot) {
    for (bool cashierDead : {false, true}) {
        SCOPED_TRACE(cashierDead ? "cashier dead" : "cashier alive");
        // Each pass needs a new play, since the first one leaves the camera knocked out for good.
        startPlay();
        holeTheWindow();
        if (cashierDead) killTheCashier();
        enter(scene::roomObchodUvnitr);
        carry({&objKlesteInv::type});
        g.run("drag objKlesteInv objKameravObchode");
        EXPECT_EQ(messages(), std::vector<int>{76});
        EXPECT_EQ(vibrations(), std::vector<int>{3});
        EXPECT_EQ(object("objKameravObchode").frame, 1);
        closeMessages();
        clear();
        g.run("drag objKlesteInv objKameravObchode\ntap objKameravObchode");
        EXPECT_EQ(messages(), std::vector<int>{77});  // the pliers draw nothing more
        EXPECT_EQ(vibrations(), std::vector<int>{3});
        EXPECT_TRUE(carries(objKlesteInv::type));
        closeMessages();
    }
}

TEST_F(ShopTest, LeavingTheShopNeedsTheCameraOutOnlyWhileTheCashiersBodyLiesThere) {
    struct Way {
        const char* what;
        bool cameraCut, cashierDead;
        core::SceneName to;
    };
    // Of the four combinations of cameraCut and cashierDead, just the working camera with the dead
    // cashier leads to the police. The other three go out to the front.
    for (Way way : {Way{"alive, camera working", false, false, scene::roomObchodVenku},
                    Way{"alive, camera cut", true, false, scene::roomObchodVenku},
                    Way{"dead, camera cut", true, true, scene::roomObchodVenku},
                    Way{"dead, camera working", false, true, scene::roomPolicie}}) {
        SCOPED_TRACE(way.what);
        startPlay();
        if (way.cameraCut) {
            holeTheWindow();
            cutTheCamera();
        }
        if (way.cashierDead) killTheCashier();
        enter(scene::roomObchodUvnitr);
        // The exit itself is tapped, because enter() would go past the check that is tested here.
        g.run("tap objVyjdizObchodu");
        EXPECT_EQ(scene(), way.to.value);
        if (way.to.value == scene::roomObchodVenku.value) {
            EXPECT_EQ(vibrations(), std::vector<int>{3});
            EXPECT_NE(g.runtime().find<objInventar>(), nullptr);
            // The three ways to the front end here; the checks below belong to the arrest.
            continue;
        }
        EXPECT_EQ(g.state().konec, 3);
        EXPECT_EQ(messages(), std::vector<int>{131});
        EXPECT_EQ(vibrations(), std::vector<int>{113});  // the arrest's own; the exit adds none
        EXPECT_TRUE(dataHas("bezpecnostniKamera=1"));
        // The arrest takes the inventory away, while an ordinary exit keeps it.
        EXPECT_EQ(g.runtime().find<objInventar>(), nullptr);
    }
}
