// The gun store: the weapons for sale, the free stone and the seller who
// shoots first, played through the headless runtime.

#include <algorithm>

#include "inventory/inventory_panel.h"
#include "story_fixture.h"

using testing_support::StoryTest;
namespace scene = core::scene;
using namespace inventory;
using Kinds = std::vector<const platform::ObjectType*>;

namespace {

// The base fixture is set up first, because entering the store needs its running game. Tests that
// call startPlay again have to enter the store again as well.
struct GunStoreTest : StoryTest {
    void SetUp() override {
        StoryTest::SetUp();
        enterGunStore();
    }
    void enterGunStore() { enter(scene::roomObchodSeZbranema); }
};

// Ties the object tapped in the store to the item kind it becomes in the inventory. The three ints
// are message numbers, one for each outcome of a tap.
struct WeaponCase {
    const char* object;
    const platform::ObjectType* kind;
    long long price;
    int bought, noLicence, shortOfMoney;
};

const WeaponCase kWeapons[] = {
    {"objPistole", &objPistoleInv::type, 6'000, 83, 84, 85},
    {"objBrokovnice", &objBrokovniceInv::type, 13'000, 86, 87, 88},
    {"objAtomovka", &objAtomovkaInv::type, 500'000, 89, 90, 91},
};

}  // namespace

TEST_F(GunStoreTest, EachWeaponTestsTheMoneyThenTheLicenceThenTheRoomAndSellsForExactlyItsPrice) {
    for (const WeaponCase& c : kWeapons) {
        SCOPED_TRACE(c.object);
        // Every weapon starts from a new play, since the licence carried at the end of one round
        // would spoil the missing licence check of the next.
        startPlay();
        enterGunStore();
        // Both conditions fail here, 5,999 for the pistol and no licence, so the message shows
        // which one is tested first.
        g.state().penize = c.price - 1;  // short of money and without a licence
        g.run(std::string("tap ") + c.object);
        EXPECT_EQ(messages(), std::vector<int>{c.shortOfMoney});
        EXPECT_EQ(vibrations(), std::vector<int>{21});
        closeMessages();
        clear();

        // Exactly the price is enough: the complaint moves on from the money to the licence.
        g.state().penize = c.price;
        g.run(std::string("tap ") + c.object);
        EXPECT_EQ(messages(), std::vector<int>{c.noLicence});
        EXPECT_EQ(vibrations(), std::vector<int>{21});
        closeMessages();
        clear();

        carry({&objZbrojniPrukaz::type});
        // The fillers are added before the helper's body runs, and the weapon's own kind is left
        // out of them, so carrying it afterwards can only come from the purchase.
        buyOnceThereIsRoom(c.object, *c.kind, c.price, c.bought, fillInventory({c.kind}));
        EXPECT_TRUE(carries(objZbrojniPrukaz::type));  // the licence is shown, not handed over
    }
}

TEST_F(GunStoreTest, TheStoneIsFreeNeedsNoLicenceWaitsForRoomAndIsTakenOnce) {
    g.state().penize = 0;
    // The licence is kept out of the fillers, so the stone is later taken without one, and with no
    // money either.
    Kinds fillers = fillInventory({&objZbrojniPrukaz::type});
    g.run("tap objKamen");
    EXPECT_EQ(messages(), std::vector<int>{32});
    EXPECT_EQ(vibrations(), std::vector<int>{21});
    EXPECT_TRUE(shows("objKamen"));
    closeMessages();
    // Using up one filler frees the slot that the second tap needs.
    useUp(g.runtime(), *fillers.back());
    clear();

    g.run("tap objKamen");
    EXPECT_EQ(messages(), std::vector<int>{80});
    EXPECT_EQ(vibrations(), std::vector<int>{3});
    EXPECT_TRUE(carries(objKamenInv::type));
    EXPECT_EQ(g.state().penize, 0);
    closeMessages();
    // Leaving for the map and coming back builds the store anew, so the stone's absence must come
    // from remembered state.
    enter(scene::roomMapa);
    enterGunStore();
    EXPECT_FALSE(shows("objKamen"));
}

TEST_F(GunStoreTest, TheSellerGreetsAndDrawsALineAtTheSilencerAndTheDeadFlashlight) {
    carry({&objTlumicInv::type, &objBaterka::type});
    // Each "answer ok" needs an open dialog, so the script itself fails if one of the three
    // actions brings up no message.
    g.run("tap objProdavacZbrani\nanswer ok\ndrag objTlumicInv objProdavacZbrani\nanswer ok\n"
          "drag objBaterka objProdavacZbrani\nanswer ok");
    EXPECT_EQ(feedback(), (std::vector<std::string>{"message 79", "vibrate 3", "vibrate 3", "message 127",
                                                    "message 128", "vibrate 3"}));
    // Both items are back in their first two places, with the other ten of the twelve slots empty.
    EXPECT_EQ(slots(), "objTlumicInv,objBaterka,-,-,-,-,-,-,-,-,-,-");
    EXPECT_EQ(scene(), scene::roomObchodSeZbranema.value);
}

TEST_F(GunStoreTest, EveryWeaponTheBottleAndTheStoneGetThePlayerShotAndTheWarheadBlowsUpTheTown) {
    struct Deadly {
        const platform::ObjectType* kind;
        core::SceneName scene;
        int message;
        std::vector<int> vibrations;  // the ending scene's own: the seller adds none
    };
    const Deadly cases[] = {
        {&objFlaskaInv::type, scene::roomZastrelenProdavacem, 81, {}},
        {&objPistoleInv::type, scene::roomZastrelenProdavacem, 81, {}},
        {&objPistoleSTlumicem::type, scene::roomZastrelenProdavacem, 81, {}},
        {&objKamenInv::type, scene::roomZastrelenProdavacem, 81, {}},
        {&objBrokovniceInv::type, scene::roomZastrelenProdavacem, 81, {}},
        {&objAtomovkaInv::type, scene::roomAtomovka, 126, {79}},
    };
    for (const Deadly& c : cases) {
        SCOPED_TRACE(c.kind->name);
        startPlay();
        enterGunStore();
        // The silencer comes along as a second item, so the checks below show that the whole
        // inventory goes and not just the item handed over.
        carry({c.kind, &objTlumicInv::type});
        g.run(std::string("drag ") + c.kind->name + " objProdavacZbrani");
        EXPECT_EQ(scene(), c.scene.value);
        EXPECT_EQ(messages(), std::vector<int>{c.message});
        EXPECT_EQ(vibrations(), c.vibrations);
        EXPECT_EQ(g.runtime().find<objInventar>(), nullptr);
        EXPECT_TRUE(g.runtime().instances(objInvParent::type).empty());
        // Only the warhead's ending is checked for the konec flag and for its entry in the saved
        // data; dataFile flushes the storage before reading it.
        if (c.scene.value == scene::roomAtomovka.value) {
            EXPECT_EQ(g.state().konec, 1);
            EXPECT_NE(g.dataFile().find("prodejceZbraniAtomovka=1"), std::string::npos);
        }
    }
}

TEST_F(GunStoreTest, EveryItemOutsideTheSellersListGetsNoReactionAndGoesBack) {
    const Kinds his = {&objFlaskaInv::type,     &objPistoleInv::type, &objPistoleSTlumicem::type,
                       &objKamenInv::type,      &objBrokovniceInv::type, &objAtomovkaInv::type,
                       &objTlumicInv::type,     &objBaterka::type};
    Kinds others = fillInventory(his);
    // Guards the loop's coverage: if the remaining kinds ever outgrow the slots, the test stops
    // here instead of passing over some of them.
    ASSERT_EQ(others.size(), allKinds().size() - his.size());
    std::string before = slots();
    for (const auto* kind : others) {
        SCOPED_TRACE(kind->name);
        g.run(std::string("drag ") + kind->name + " objProdavacZbrani");
        // Nothing is cleared between rounds, so this also covers the items dragged before.
        EXPECT_TRUE(messages().empty());
        EXPECT_TRUE(vibrations().empty());
        EXPECT_EQ(scene(), scene::roomObchodSeZbranema.value);
    }
    EXPECT_EQ(slots(), before);
}
