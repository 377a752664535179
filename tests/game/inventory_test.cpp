// The inventory: slots, pickup, dragging, combining and offering items to
// the scene, driven through the headless runtime.

#include "headless_game.h"
#include "inventory/dispatch.h"
#include "inventory/inventory_panel.h"
#include "inventory/pickup.h"
#include "recording_canvas.h"

using namespace inventory;
using testing_support::GameOptions;
using testing_support::HeadlessGame;

namespace {

// Gives a priced beer on a tap.
class BeerTap : public core::GameObject {
    DRV_OBJECT(BeerTap, core::GameObject)
public:
    void onCreate() override { setSprite("sprSlot"); }
    // The tests below show what the numbers do: 35 is the message after a successful pickup, 12
    // the price, and 36 the message when the money is short. With 700 in hand a beer leaves 688.
    void onPress() override { pickUp(*this, {objPivoInv::type, 35, 12}, {enoughMoney(game(), 12, 36)}); }
};

GameOptions withStreet() {
    GameOptions o;
    // The panel outlives a change of scene, as the Back key tests find it again in the menu, so
    // coming back here must not create a second one.
    o.extraScenes.push_back({"tStreet", true, "", [](platform::Runtime& rt) {
                                 rt.create<BeerTap>(100, 450);
                                 if (!rt.find<objInventar>()) createPanel(rt);
                             }});
    return o;
}

// Each test gets its own game, standing in tStreet with an empty panel. The transcript is cleared
// last, so the events a test counts come from its own actions and not from the start.
struct InventoryTest : ::testing::Test {
    void SetUp() override {
        g.run("step 3");
        g.runtime().goTo("tStreet");
        g.run("step");
        g.clearTranscript();
    }
    // The assertion returns from this helper only. A failed insertion fails the test, but the
    // lines after the call still run.
    void put(const ObjectType& kind) { ASSERT_EQ(scrVlozitDoInventare(g.runtime(), kind), 1); }
    std::string slots() { return describeSlots(g.runtime()); }
    objInventar& panel() { return *g.runtime().find<objInventar>(); }
    HeadlessGame g{withStreet()};
};

}  // namespace

TEST_F(InventoryTest, ItemsGoIntoTheFirstFreeSlot) {
    put(objFlaskaInv::type);
    put(objPivoInv::type);
    put(objSirkyInv::type);
    // This leaves a gap at slot 1 between two filled slots, so the stone has to go there and not
    // to slot 3 after the last item.
    useUp(g.runtime(), objPivoInv::type);
    put(objKamenInv::type);
    EXPECT_EQ(slots(), "objFlaskaInv,objKamenInv,objSirkyInv,-,-,-,-,-,-,-,-,-");
    auto* stone = g.runtime().find<objKamenInv>();
    // poradi counts slots from 0. Slot 0 is centred on 805, 72 and slot 1 is its neighbour on the
    // same row, 103 to the right.
    EXPECT_EQ(stone->poradi, 1);
    EXPECT_EQ(stone->x, 908);
    EXPECT_EQ(stone->y, 72);
}

TEST_F(InventoryTest, PickupPaysOnlyWhenTheItemFits) {
    // Fills the panel with kinds other than beer. Items go to the first free slot, so once index
    // 11 is taken all twelve are, and the condition stops further insertions.
    for (const ObjectType* kind : allKinds())
        if (kind != &objPivoInv::type && panel().vec[11] == nullptr) put(*kind);
    ASSERT_EQ(slots().find('-'), std::string::npos);
    // There is money enough but no free slot: message 32 and a vibration follow, and nothing is
    // paid.
    g.run("tap BeerTap\nanswer ok");
    EXPECT_EQ(g.state().penize, 700);
    EXPECT_EQ(g.events("message").back().substr(0, 3), "32 ");
    EXPECT_EQ(g.events("vibrate"), std::vector<std::string>{"21"});
    // One less than the price of 12, with the panel still full. Message 36 instead of 32 shows
    // that the money is checked before the room.
    g.state().penize = 11;
    g.run("tap BeerTap\nanswer ok");
    EXPECT_EQ(g.events("message").back().substr(0, 3), "36 ");
    EXPECT_EQ(g.events("message").size(), 2u);
    useUp(g.runtime(), objKufrikInv::type);  // the last slot filled
    g.state().penize = 700;
    g.run("tap BeerTap\nanswer ok");
    EXPECT_EQ(g.state().penize, 688);
    EXPECT_EQ(g.events("message").back().substr(0, 3), "35 ");
    // Only the successful pickup removes the tap; the two refusals left it in place to be tapped
    // again.
    EXPECT_EQ(g.runtime().find<BeerTap>(), nullptr);
}

TEST_F(InventoryTest, TheMoneyLineShowsTheAmountAsDigitsAfterTheLabel) {
    // A long amount with zeros inside shows that the digits are drawn in full, with no grouping
    // and no exponent.
    g.state().penize = 5000700;
    testing_support::RecordingCanvas canvas;
    panel().onDraw(canvas);
    ASSERT_EQ(canvas.texts.size(), 2u);
    EXPECT_EQ(canvas.texts[0].text, "Money: ");
    EXPECT_EQ(canvas.texts[0].x, 758);
    EXPECT_EQ(canvas.texts[1].text, "5000700Kč");
    // The amount is a separate text that starts delkaTextu to the right of the label's own x, so
    // the two must stay in step if the label changes.
    EXPECT_EQ(canvas.texts[1].x, 758 + panel().delkaTextu);
    EXPECT_EQ(canvas.texts[1].y, 14);
    EXPECT_EQ(canvas.texts[1].color, platform::kBlack);
}

TEST_F(InventoryTest, DropsOverThePanelMoveSnapBackOrTargetTheZone) {
    put(objPivoInv::type);  // slot 0
    struct Case {
        const char* where;
        const char* slotsAfter;
    };
    // Slots are numbered row by row in two columns, so slot = row * 2 + column: row 1, column 1 is
    // slot 3. The edges are tested to the pixel. The second column starts at x 856 and ends before
    // 958; the second row starts at y 114, and with rows of 84 the last one ends before 114 + 5 *
    // 84 = 534.
    const Case cases[] = {
        {"805 72", "objPivoInv,-,-,-,-,-,-,-,-,-,-,-"},     // a tap: back on its own slot
        {"800 534", "objPivoInv,-,-,-,-,-,-,-,-,-,-,-"},    // below the last zone
        {"958 100", "objPivoInv,-,-,-,-,-,-,-,-,-,-,-"},    // right of the last zone
        {"957 533", "-,-,-,-,-,-,-,-,-,-,-,objPivoInv"},    // the last zone's far corner
        {"800 5", "objPivoInv,-,-,-,-,-,-,-,-,-,-,-"},      // above the first row
        {"855 113", "objPivoInv,-,-,-,-,-,-,-,-,-,-,-"},    // row 0, column 0: its own slot
        {"856 114", "-,-,-,objPivoInv,-,-,-,-,-,-,-,-"},    // row 1, column 1
    };
    // The cases share one beer and run in order, each starting from the slot the previous one
    // left. After the fourth the beer is in slot 11, so the fifth shows that a drop at y 5 still
    // counts as the first row and moves it to slot 0. Reordering the cases changes what they
    // prove.
    for (const Case& c : cases) {
        g.run(std::string("drag objPivoInv ") + c.where);
        EXPECT_EQ(slots(), c.slotsAfter) << c.where;
        auto* beer = g.runtime().find<objPivoInv>();
        // The slot list alone would not notice an item that is registered in one place and drawn
        // in another, so its position is compared with the centre of the slot it claims.
        platform::Point home = objInventar::slotCentre(beer->poradi);
        EXPECT_EQ(beer->x, home.x) << c.where;
        EXPECT_EQ(beer->y, home.y) << c.where;
        EXPECT_EQ(beer->pohyb, 0);
    }
    EXPECT_TRUE(g.events("message").empty());
}

TEST_F(InventoryTest, ARecipeWorksInEitherDirectionAndFreesTheDraggedSlot) {
    // Here slotsAfter and message are prefixes, compared over their own length only, so the
    // remaining slots and the text of the message stay out of the test.
    struct Case {
        const ObjectType& first;
        const ObjectType& second;
        const char* dragged;
        const char* slotsAfter;
        const char* message;
        bool sound;
    };
    const Case cases[] = {
        {objPistoleInv::type, objTlumicInv::type, "objTlumicInv", "objPistoleSTlumicem,-,", "123 ", true},
        {objPistoleInv::type, objTlumicInv::type, "objPistoleInv", "-,objPistoleSTlumicem,", "123 ", true},
        {objBaterka::type, objBaterkyInv::type, "objBaterkyInv", "objBaterkaNabita,-,", "16 ", false},
        {objBaterka::type, objBaterkyInv::type, "objBaterka", "-,objBaterkaNabita,", "16 ", false},
    };
    for (const Case& c : cases) {
        // Each case starts from a new, empty panel, and the transcript is cleared after that, so
        // the counts of messages, vibrations and sounds below belong to one case.
        scrVymazInventar(g.runtime());
        g.run("step");
        createPanel(g.runtime());
        g.clearTranscript();
        put(c.first);
        put(c.second);
        // The drop goes to the centre of the other item's slot. First is in slot 0 and second in
        // slot 1, so dragging objTlumicInv, the second, aims at 805 72, and dragging objPistoleInv
        // aims at 908 72.
        std::string onto = std::string(c.dragged) == c.first.name ? "908 72" : "805 72";
        g.run(std::string("drag ") + c.dragged + " " + onto + "\nanswer ok");
        // The product takes the slot of the item dropped on, and the dragged item's slot becomes
        // free, whichever of the two was dragged.
        EXPECT_EQ(slots().substr(0, std::string(c.slotsAfter).size()), c.slotsAfter) << c.dragged;
        // One item in all is left: both ingredients are gone, not merely taken out of the slot
        // list.
        EXPECT_EQ(g.runtime().instances(objInvParent::type).size(), 1u);
        ASSERT_EQ(g.events("message").size(), 1u);
        EXPECT_EQ(g.events("message")[0].substr(0, std::string(c.message).size()), c.message);
        EXPECT_EQ(g.events("vibrate"), std::vector<std::string>{"15"});
        EXPECT_EQ(g.events("sound").size(), c.sound ? 1u : 0u);
    }
}

TEST_F(InventoryTest, OccupiedSlotsThatDoNotAcceptSendTheItemBack) {
    put(objPistoleInv::type);
    put(objTlumicInv::type);
    put(objPivoInv::type);
    put(objRukaviceInv::type);
    g.runtime().find<objPistoleInv>()->akcni = 0;  // as if the pistol did not accept
    // Three refusals: the silencer on a pistol that does not accept, then the beer on the gloves
    // in slot 3, centred on 908 157, and on the pistol in slot 0. Slots are neither swapped nor
    // overwritten, and no message appears.
    g.run("drag objTlumicInv 805 72\ndrag objPivoInv 908 157\ndrag objPivoInv 805 72");
    EXPECT_EQ(slots(), "objPistoleInv,objTlumicInv,objPivoInv,objRukaviceInv,-,-,-,-,-,-,-,-");
    EXPECT_TRUE(g.events("message").empty());
}

TEST_F(InventoryTest, ThePistolRecipeIsSilentWithSoundsOff) {
    g.state().zvuky = 0;
    put(objPistoleInv::type);
    put(objTlumicInv::type);
    g.run("drag objTlumicInv 805 72");
    // Twenty characters are the product's name and its comma, so the first slot is compared in
    // full.
    EXPECT_EQ(slots().substr(0, 20), "objPistoleSTlumicem,");
    EXPECT_TRUE(g.events("sound").empty());
}

TEST_F(InventoryTest, TheShotgunReloadsOnPressButNeverOverItself) {
    // With sounds off the reload is still heard below, so unlike the pistol recipe it does not
    // depend on zvuky.
    g.state().zvuky = 0;
    put(objBrokovniceInv::type);
    // The second press comes while the first reload still counts as running, so it adds no sound.
    // After 30 more steps a press is heard again.
    g.run("drag objBrokovniceInv 600 400\ndrag objBrokovniceInv 600 400");
    EXPECT_EQ(g.events("sound"), std::vector<std::string>{"sndNabiti priority=0"});
    g.run("step 30\ndrag objBrokovniceInv 600 400");
    EXPECT_EQ(g.events("sound").size(), 2u);
}

TEST_F(InventoryTest, TheBackKeyHidesTheInventoryAndRemembersTheScene) {
    put(objPivoInv::type);
    g.run("back");
    EXPECT_EQ(g.runtime().currentScene(), "roomMenu");
    EXPECT_EQ(g.state().navratovaMistnost, "tStreet");
    EXPECT_FALSE(panel().visible);
    EXPECT_FALSE(g.runtime().find<objPivoInv>()->visible);
    g.run("back");  // in the menu the panel does nothing
    EXPECT_EQ(g.state().navratovaMistnost, "tStreet");
    // This test returns with goTo and not through Play, so it has to show the panel and its items
    // itself.
    setInventoryVisible(g.runtime(), true);
    g.runtime().goTo("tStreet");
    g.run("step\nstate");
    EXPECT_NE(g.events("state").back().find("scene=tStreet slots=objPivoInv,-"), std::string::npos);
}

TEST_F(InventoryTest, TheBackKeyInTheMiddleOfADragPutsTheItemHomeBeforeGoingToTheMenu) {
    put(objPivoInv::type);
    put(objSirkyInv::type);
    auto* beer = g.runtime().find<objPivoInv>();
    // The steps let the press and the move take effect one after the other. The item is then in
    // the hand, with pohyb at 1, when the Back key comes.
    g.run("press objPivoInv\nstep\nmove 300 300\nstep");
    ASSERT_EQ(beer->pohyb, 1);
    g.run("back");
    EXPECT_EQ(g.runtime().currentScene(), "roomMenu");
    EXPECT_EQ(beer->pohyb, 0);
    EXPECT_EQ(beer->x, 805);
    EXPECT_EQ(beer->y, 72);
    EXPECT_EQ(beer->depth, kItemDepth);
    EXPECT_FALSE(panel().visible);
    EXPECT_FALSE(beer->visible);
    g.run("move objBtnPlay\nrelease\nstep");  // the finger comes up in the menu, over Play: nothing
    EXPECT_EQ(g.runtime().currentScene(), "roomMenu");
    // The move after the return to the street is the real check: a drag that had only been hidden,
    // not ended, would pull the beer to 200, 200.
    g.run("tap objBtnPlay\nstep\nmove 200 200\nstep 3");
    EXPECT_EQ(g.runtime().currentScene(), "tStreet");
    EXPECT_TRUE(beer->visible);
    EXPECT_EQ(beer->pohyb, 0);
    EXPECT_EQ(beer->x, 805);  // at rest: the pointer no longer leads it
    EXPECT_EQ(beer->y, 72);
    EXPECT_EQ(slots(), "objPivoInv,objSirkyInv,-,-,-,-,-,-,-,-,-,-");
    EXPECT_TRUE(g.events("message").empty());  // nothing was offered to the scene
}

TEST_F(InventoryTest, AHeldItemCastsAShadowUnderItselfWhileItStaysUnderTheFinger) {
    put(objPistoleInv::type);
    auto* pistol = g.runtime().find<objPistoleInv>();
    // Measured before the press, as the reference for the size of the held item's box.
    platform::Box atRest = pistol->bbox();
    // Draws a whole frame and keeps the pistol's own sprites in drawing order, so the last entry
    // is the one on top.
    auto draws = [this] {
        testing_support::RecordingCanvas canvas;
        g.runtime().draw(canvas);
        std::vector<testing_support::RecordingCanvas::SpriteDraw> out;
        for (const auto& d : canvas.sprites)
            if (d.name == "sprPistoleInv") out.push_back(d);
        return out;
    };
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_FALSE(draws()[0].shadow);
    g.run("press objPistoleInv\nstep\nmove 400 300\nstep");
    auto held = draws();
    // At least one shadow and the picture. The loop below covers all but the last entry, and each
    // of those must be a shadow lying right of and below the pointer at 400, 300.
    ASSERT_GT(held.size(), 1u);
    for (size_t i = 0; i + 1 < held.size(); ++i) {
        EXPECT_TRUE(held[i].shadow);
        EXPECT_GT(held[i].x, 400);
        EXPECT_GT(held[i].y, 300);
    }
    EXPECT_FALSE(held.back().shadow);  // the picture itself, last, on top
    EXPECT_EQ(held.back().x, 400);
    EXPECT_EQ(held.back().y, 300);
    platform::Box box = pistol->bbox();
    // The shadow must not widen the item's box: its width is as at rest, and it is centred on the
    // pointer's x of 400.
    EXPECT_EQ(box.right - box.left, atRest.right - atRest.left);
    EXPECT_EQ(box.left, 400 - (atRest.right - atRest.left) / 2);
    g.run("release\nstep");
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_FALSE(draws()[0].shadow);
}

TEST_F(InventoryTest, AScriptDragMovesAnItemAndTheStateLineShowsIt) {
    put(objPivoInv::type);
    put(objSirkyInv::type);
    // The centre of slot 11: the sixth row lies five steps of 85 below the first, 72 + 5 * 85 =
    // 497.
    g.run("drag objSirkyInv 908 497\nstate");
    EXPECT_NE(g.events("state").back().find("slots=objPivoInv,-,-,-,-,-,-,-,-,-,-,objSirkyInv "),
              std::string::npos);
}
