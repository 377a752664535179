// The street, the front of the pub and the pub: the hobo and his drinks,
// the blind alley, the barman, the drinks for sale, the secret door and the
// arrest, played through the headless runtime.

#include <algorithm>

#include "inventory/inventory_panel.h"
#include "recording_canvas.h"
#include "story_fixture.h"

using testing_support::StoryTest;
namespace scene = core::scene;
using namespace inventory;

namespace {

struct StreetTest : StoryTest {
    // Whatever the blow brings up stays open and the transcript isn't cleared, so that callers can
    // check both; killBarman does the opposite. It needs a free slot for the bottle.
    void killHobo() {
        carry({&objFlaskaInv::type});
        g.run("drag objFlaskaInv objHoumles");
    }
};

}  // namespace

TEST_F(StreetTest, TheHoboBegsForABeerThenThanksAndIsSilentOnceDead) {
    g.run("tap objHoumles");
    EXPECT_EQ(messages(), std::vector<int>{10});
    EXPECT_EQ(vibrations(), std::vector<int>{3});
    closeMessages();
    clear();
    carry({&objPivoInv::type});
    g.run("drag objPivoInv objHoumles");
    EXPECT_EQ(messages(), std::vector<int>{11});
    EXPECT_EQ(vibrations(), std::vector<int>{3});
    EXPECT_EQ(sounds(), std::vector<std::string>{"sndPiti"});
    // The beer sets this flag. The absinthe doesn't, as the silencer test below shows.
    EXPECT_EQ(g.state().obchodSeZbranemi, 1);
    closeMessages();
    clear();
    g.run("tap objHoumles");
    EXPECT_EQ(messages(), std::vector<int>{9});
    closeMessages();
    killHobo();
    // Yes keeps the same run going with the hobo dead; no would restart the game and bring him
    // back.
    g.run("answer yes");  // no absinthe yet: the blind alley
    clear();
    g.run("tap objHoumles\nstep 5");
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(vibrations().empty());
}

TEST_F(StreetTest, AnItemUsedUpDoesNotReturnAndOthersDo) {
    carry({&objPivoInv::type, &objRukaviceInv::type});
    g.run("drag objRukaviceInv objHoumles");  // the gloves are offered to nobody
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(slots(), "objPivoInv,objRukaviceInv,-,-,-,-,-,-,-,-,-,-");
    g.run("drag objPivoInv objHoumles");
    EXPECT_EQ(messages(), std::vector<int>{11});
    EXPECT_EQ(g.runtime().find<objPivoInv>(), nullptr);
    // Using up the beer leaves a gap in the first slot. The gloves don't move up to fill it.
    EXPECT_EQ(slots(), "-,objRukaviceInv,-,-,-,-,-,-,-,-,-,-");
    carry({&objKamenInv::type});  // the freed slot takes a new item at once
    // The comma is part of the comparison, so the whole name has to match and not merely its
    // beginning.
    EXPECT_EQ(slots().substr(0, 12), "objKamenInv,");
}

TEST_F(StreetTest, ADraggedItemOutlinesTheTargetItWouldReach) {
    carry({&objPivoInv::type});
    platform::Box hobo = g.runtime().findVisibleByName("objHoumles")->bbox();
    // The item is pressed and moved but not released, so the drag is still going on when it is
    // drawn.
    g.run("press objPivoInv\nstep\nmove objHoumles\nstep");
    testing_support::RecordingCanvas canvas;
    g.runtime().find<objPivoInv>()->onDraw(canvas);
    ASSERT_FALSE(canvas.rects.empty());
    // The outline lies 3 outside the target's box on each side checked here, left and bottom.
    EXPECT_EQ(canvas.rects[0].x1, hobo.left - 3);
    EXPECT_EQ(canvas.rects[0].y2, hobo.bottom + 3);
    g.run("move 150 250\nstep");  // empty pavement
    canvas.rects.clear();
    g.runtime().find<objPivoInv>()->onDraw(canvas);
    EXPECT_TRUE(canvas.rects.empty());
    g.run("release\nstep");
    // Released over empty pavement, the beer reaches nobody and goes back to its slot.
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(slots().substr(0, 11), "objPivoInv,");
}

TEST_F(StreetTest, TheSilencerLandsInTheSlotTheAbsintheLeft) {
    // The bottle in the second slot makes it visible that the silencer comes in ahead of it and
    // not after it.
    carry({&objAbsinthInv::type, &objFlaskaInv::type});
    g.run("drag objAbsinthInv objHoumles");
    EXPECT_EQ(messages(), std::vector<int>{12});
    EXPECT_EQ(vibrations(), std::vector<int>{3});
    EXPECT_EQ(sounds(), std::vector<std::string>{"sndPiti"});
    EXPECT_EQ(slots(), "objTlumicInv,objFlaskaInv,-,-,-,-,-,-,-,-,-,-");
    EXPECT_EQ(g.runtime().find<objAbsinthInv>(), nullptr);
    EXPECT_EQ(g.state().obchodSeZbranemi, 0);
}

TEST_F(StreetTest, KillingTheHoboAfterBothDrinksRecordsTheKillWithoutTheBlindAlley) {
    carry({&objPivoInv::type, &objAbsinthInv::type});
    g.run("drag objPivoInv objHoumles\nanswer ok\ndrag objAbsinthInv objHoumles\nanswer ok");
    clear();
    killHobo();
    EXPECT_EQ(lookOf("objHoumles"), "sprHoumlesMrtvy");
    // With both drinks given, the kill is recorded as a kill, but no question comes and the ending
    // houmles isn't stored.
    EXPECT_TRUE(questions().empty());
    EXPECT_EQ(vibrations(), std::vector<int>{21});
    EXPECT_EQ(sounds(), std::vector<std::string>{"sndRozbitaHlava"});
    EXPECT_TRUE(dataHas("tvojeVrazdy=1"));
    EXPECT_FALSE(dataHas("houmles=1"));
    // The silencer takes the first slot, which the beer had already left, and not the absinthe's
    // second one. That second slot is then free for the bottle that killHobo carries in.
    EXPECT_EQ(slots(), "objTlumicInv,objFlaskaInv,-,-,-,-,-,-,-,-,-,-");  // the bottle is not used up
}

TEST_F(StreetTest, KillingHimBeforeBothDrinksAsksAtOnceAndNoRestarts) {
    killHobo();
    EXPECT_EQ(questions(), std::vector<int>{179});
    // The ending is written as soon as he dies, so the restart that follows a "no" can't lose it.
    EXPECT_TRUE(dataHas("houmles=1"));  // before any answer
    EXPECT_TRUE(dataHas("tvojeVrazdy=1"));
    // The step after the answer lets the restart bring the game back to the start scene.
    g.run("answer no\nstep");
    EXPECT_EQ(g.events("restart").size(), 1u);
    EXPECT_EQ(scene(), scene::roomStart.value);
    EXPECT_TRUE(dataHas("houmles=1"));
}

TEST_F(StreetTest, AfterOneDrinkOnlyTheQuestionComesToo) {
    for (const platform::ObjectType* drink : {&objPivoInv::type, &objAbsinthInv::type}) {
        SCOPED_TRACE(drink->name);
        // SetUp has already started one run. The second drink needs a living hobo and an empty
        // inventory again, which the restart inside startPlay provides.
        startPlay();
        carry({drink});
        g.run(std::string("drag ") + drink->name + " objHoumles");
        closeMessages();
        clear();
        killHobo();
        EXPECT_EQ(questions(), std::vector<int>{179});
        // The question is answered here because closeMessages, which startPlay calls next, replies
        // with nothing but ok.
        g.run("answer yes");
    }
}

TEST_F(StreetTest, AnsweringYesLeavesTheHoboDeadForTheRestOfTheRun) {
    killHobo();
    g.run("answer yes\nstep 3");
    EXPECT_TRUE(g.events("restart").empty());
    EXPECT_EQ(scene(), scene::roomUlice.value);
    clear();
    // The dead hobo takes no drink and a second blow does nothing at all.
    carry({&objPivoInv::type, &objAbsinthInv::type});
    // The bottle is still carried from killHobo, so the third drag is a second blow with the same
    // one.
    g.run("drag objPivoInv objHoumles\ndrag objAbsinthInv objHoumles\ndrag objFlaskaInv objHoumles");
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(questions().empty());
    EXPECT_TRUE(vibrations().empty());
    EXPECT_TRUE(sounds().empty());
    EXPECT_TRUE(dataHas("tvojeVrazdy=1"));
    // All three items are back in their slots, with the bottle first because it was carried before
    // the drinks.
    EXPECT_EQ(slots(), "objFlaskaInv,objPivoInv,objAbsinthInv,-,-,-,-,-,-,-,-,-");
    EXPECT_EQ(g.state().obchodSeZbranemi, 0);
    // Away and back: still dead.
    enter(scene::roomMapa);
    // This time the way back is the map's own exit, and the scene set up again on return still has
    // to show him dead.
    g.run("tap objJdiDoUlicezMapy");
    EXPECT_EQ(scene(), scene::roomUlice.value);
    EXPECT_EQ(lookOf("objHoumles"), "sprHoumlesMrtvy");
}

TEST_F(StreetTest, TheBottleIsTakenOnceAndWaitsOnAFullInventory) {
    // The bottle's kind is kept out of the fillers; otherwise the player might already carry what
    // he is about to pick up.
    auto fillers = fillInventory({&objFlaskaInv::type});
    g.run("tap objFlaska");
    EXPECT_EQ(messages(), std::vector<int>{6});
    EXPECT_EQ(vibrations(), std::vector<int>{21});
    EXPECT_TRUE(shows("objFlaska"));
    closeMessages();
    clear();
    // One filler fewer frees exactly one slot, which is all the bottle needs.
    useUp(g.runtime(), *fillers.back());
    g.run("tap objFlaska");
    EXPECT_EQ(messages(), std::vector<int>{7});
    EXPECT_EQ(vibrations(), std::vector<int>{3});
    EXPECT_FALSE(shows("objFlaska"));
    EXPECT_NE(slots().find("objFlaskaInv"), std::string::npos);
    closeMessages();
    enter(scene::roomMapa);
    enter(scene::roomUlice);
    // Leaving and coming back builds the scene again, and the bottle that was taken must not
    // return with it.
    EXPECT_FALSE(shows("objFlaska"));
}

TEST_F(StreetTest, TheGraffitiOpensTheGamesWebSite) {
    g.run("tap objUliceGraffiti");
    // Comparing the whole list also proves that the address was opened once.
    EXPECT_EQ(g.events("open-url"), std::vector<std::string>{g.game().config().websiteUrl});
    EXPECT_EQ(vibrations(), std::vector<int>{3});
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(scene(), scene::roomUlice.value);
}

TEST_F(StreetTest, TheBatteriesLieInFrontOfThePub) {
    enter(scene::roomHospodaVenku);
    g.run("tap objBaterky");
    EXPECT_EQ(messages(), std::vector<int>{15});
    EXPECT_EQ(vibrations(), std::vector<int>{3});
    EXPECT_FALSE(shows("objBaterky"));
    EXPECT_EQ(slots().substr(0, 14), "objBaterkyInv,");
}

// The pub

namespace {

struct Sale {
    const char* object;
    // The item that lands in the inventory, which is a different type from the good on show.
    const platform::ObjectType* kind;
    long long price;
    // The message shown when the good is sold, or taken in the case of the matches.
    int taken;
    int shortOfMoney;  // 0 for the free matches
};

// The prices of the beer and the absinthe come to 372, so 700 leaves 328, too little for the
// whiskey. The matches cost nothing, so no tap on them can fail for lack of money.
const Sale kSales[] = {
    {"objPivo", &objPivoInv::type, 12, 35, 36},
    {"objAbsinth", &objAbsinthInv::type, 360, 49, 34},
    {"objWhiskey", &objWhiskeyInv::type, 500, 37, 38},
    {"objSirky", &objSirkyInv::type, 0, 33, 0},
};

struct PubTest : StreetTest {
    void SetUp() override {
        // The base class has to reach the street first, because enter needs a game already in
        // play.
        StreetTest::SetUp();
        enter(scene::roomHospodaUvnitr);
    }
    void killBarman() {
        carry({&objFlaskaInv::type});
        // Messages are closed and the transcript cleared here, so what a test reads afterwards
        // comes from its own next action.
        g.run("drag objFlaskaInv objBarman");
        closeMessages();
        clear();
    }
    void handOverWarhead() {
        carry({&objAtomovkaInv::type});
        g.run("drag objAtomovkaInv objBarman");
        closeMessages();
        clear();
    }
};

}  // namespace

TEST_F(PubTest, EachDrinkTestsTheMoneyFirstThenTheRoomThenSells) {
    // The four goods are left out of the fillers, so that each of them can still be bought later.
    auto fillers = fillInventory({&objPivoInv::type, &objAbsinthInv::type, &objWhiskeyInv::type, &objSirkyInv::type});
    for (const Sale& s : kSales) {
        SCOPED_TRACE(s.object);
        if (s.price) {
            // Both conditions fail at once, one crown short and no free slot. The message about
            // the money shows which is tested first.
            g.state().penize = s.price - 1;  // short, and no room either: the money speaks
            g.run(std::string("tap ") + s.object);
            EXPECT_EQ(messages(), std::vector<int>{s.shortOfMoney});
            EXPECT_EQ(vibrations(), std::vector<int>{21});
            closeMessages();
            clear();
        }
        // Now the money is enough for each good, so the refusal can only come from the full
        // inventory, and it must cost nothing.
        g.state().penize = 1000;
        g.run(std::string("tap ") + s.object);
        EXPECT_EQ(messages(), std::vector<int>{32});
        EXPECT_EQ(vibrations(), std::vector<int>{21});
        EXPECT_EQ(g.state().penize, 1000);
        EXPECT_TRUE(shows(s.object));
        closeMessages();
        clear();
    }
    for (const Sale& s : kSales) {
        SCOPED_TRACE(s.object);
        // Each sale fills the slot freed for it, so the inventory is full again at the start of
        // the next turn and another filler has to go.
        useUp(g.runtime(), *fillers.back());  // room for one
        fillers.pop_back();
        g.state().penize = 1000;
        g.run(std::string("tap ") + s.object);
        EXPECT_EQ(messages(), std::vector<int>{s.taken});
        EXPECT_EQ(vibrations(), std::vector<int>{3});
        EXPECT_EQ(g.state().penize, 1000 - s.price);
        EXPECT_FALSE(shows(s.object));
        EXPECT_NE(slots().find(s.kind->name), std::string::npos);
        closeMessages();
        clear();
    }
}

TEST_F(PubTest, AfterTheBeerAndTheAbsintheThe700DoNotBuyTheWhiskey) {
    g.run("tap objPivo\nanswer ok\ntap objAbsinth\nanswer ok\ntap objWhiskey");
    // The transcript isn't cleared between the taps, so the three messages stand in order: two
    // sales, then the refusal.
    EXPECT_EQ(messages(), (std::vector<int>{35, 49, 38}));
    // 700 - 12 - 360 = 328, and the refused whiskey takes nothing from it.
    EXPECT_EQ(g.state().penize, 328);
    EXPECT_TRUE(shows("objWhiskey"));
    EXPECT_EQ(slots(), "objPivoInv,objAbsinthInv,-,-,-,-,-,-,-,-,-,-");
}

TEST_F(PubTest, TheLivingBarmanRefusesEveryOtherItemAndTheDeadOneTakesNothing) {
    struct Refused {
        const platform::ObjectType* kind;
        int message;
    };
    // Each item has a message of its own except the three guns, which share 29.
    const Refused refused[] = {
        {&objSirkyInv::type, 22},   {&objPivoInv::type, 23},     {&objWhiskeyInv::type, 24},
        {&objAbsinthInv::type, 25}, {&objBaterkyInv::type, 26},  {&objTlumicInv::type, 27},
        {&objBaterka::type, 28},    {&objPistoleInv::type, 29},  {&objPistoleSTlumicem::type, 29},
        {&objBrokovniceInv::type, 29},
    };
    // All ten are put in before the first drag, so the slots compared at the end cover the whole
    // row and any item lost or moved would show.
    for (const Refused& r : refused) carry({r.kind});
    std::string carried = slots();
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.kind->name);
        g.run(std::string("drag ") + r.kind->name + " objBarman");
        EXPECT_EQ(messages(), std::vector<int>{r.message});
        EXPECT_EQ(vibrations(), std::vector<int>{3});
        closeMessages();
        clear();
    }
    EXPECT_EQ(slots(), carried);
    g.run("tap objBarman");
    EXPECT_EQ(messages(), std::vector<int>{20});
    closeMessages();
    clear();

    // The ten items leave two of the twelve slots free, and the bottle takes one of them.
    killBarman();
    for (const Refused& r : refused) g.run(std::string("drag ") + r.kind->name + " objBarman");
    g.run("drag objFlaskaInv objBarman");
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(vibrations().empty());
    // This sound comes from dragging the shotgun, not from the barman, so it is the one trace left
    // by eleven drags.
    EXPECT_EQ(sounds(), std::vector<std::string>{"sndNabiti"});  // the shotgun's own, as it is picked up
    // The second blow with the bottle adds nothing to the kill count.
    EXPECT_TRUE(dataHas("tvojeVrazdy=1"));
    g.run("tap objBarman");
    EXPECT_EQ(messages(), std::vector<int>{31});
    EXPECT_EQ(vibrations(), std::vector<int>{3});
}

TEST_F(PubTest, TheBottleKillsTheBarmanAndTheDrinksStillSell) {
    carry({&objFlaskaInv::type});
    g.run("drag objFlaskaInv objBarman");
    EXPECT_EQ(messages(), std::vector<int>{21});
    EXPECT_EQ(vibrations(), std::vector<int>{21});
    EXPECT_EQ(sounds(), std::vector<std::string>{"sndRozbitaHlava"});
    EXPECT_EQ(lookOf("objBarman"), "sprBarmanMrtvy");
    EXPECT_TRUE(dataHas("tvojeVrazdy=1"));
    // The bottle survives the blow and keeps its slot, so it can't be counted on to free room.
    EXPECT_EQ(slots().substr(0, 13), "objFlaskaInv,");
    closeMessages();
    clear();
    g.run("tap objPivo\nanswer ok\ntap objSirky");
    EXPECT_EQ(messages(), (std::vector<int>{35, 33}));
    // The two goods bought after the kill line up behind the bottle. The 35 characters are the
    // three names with the commas between them.
    EXPECT_EQ(slots().substr(0, 35), "objFlaskaInv,objPivoInv,objSirkyInv");
}

TEST_F(PubTest, TheSecretDoorDoesNothingAtAllUntilTheBarmanHasTheWarheadAndThenStandsAjar) {
    g.run("tap objJdiDoTajneMistnosti\nstep 5");
    EXPECT_EQ(scene(), scene::roomHospodaUvnitr.value);
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(vibrations().empty());
    // Frame 0 is the closed door. It gives neither a message nor a vibration, so nothing tells the
    // player it is a door.
    EXPECT_EQ(frameOf("objJdiDoTajneMistnosti"), 0);
    carry({&objAtomovkaInv::type});
    g.run("drag objAtomovkaInv objBarman");
    EXPECT_EQ(messages(), std::vector<int>{30});
    EXPECT_EQ(vibrations(), std::vector<int>{15});
    // Unlike the refused items, the warhead is used up when the barman takes it.
    EXPECT_EQ(g.runtime().find<objAtomovkaInv>(), nullptr);
    // The door changes as soon as the warhead is handed over, without leaving the room and coming
    // back.
    EXPECT_EQ(frameOf("objJdiDoTajneMistnosti"), 1);
    closeMessages();
    clear();
    g.run("tap objJdiDoTajneMistnosti");
    EXPECT_EQ(scene(), scene::roomHospodaTajnaMistnost.value);
    EXPECT_EQ(vibrations(), std::vector<int>{3});
}

TEST_F(PubTest, TheExitLeadsOutWhileTheBarmanLives) {
    g.run("tap objVyjdizHospody");
    EXPECT_EQ(scene(), scene::roomHospodaVenku.value);
    EXPECT_EQ(vibrations(), std::vector<int>{3});
    // The same exit sets konec to 1 once the warhead is taken and the barman is dead, as in the
    // next test.
    EXPECT_EQ(g.state().konec, 0);
}

TEST_F(PubTest, WithTheWarheadTakenAndTheBarmanDeadTheDoorOpensAndTheExitArrests) {
    // The warhead goes first because it is the living barman who takes it; once dead he ignores
    // what is dragged to him.
    handOverWarhead();
    killBarman();
    g.run("tap objJdiDoTajneMistnosti");
    EXPECT_EQ(scene(), scene::roomHospodaTajnaMistnost.value);
    closeMessages();
    // Goes back into the pub and clears the transcript, so the checks on messages and vibrations
    // below cover just the exit and the arrest.
    enter(scene::roomHospodaUvnitr);
    // Something new is carried so that the inventory certainly isn't empty before the arrest; the
    // last check would prove little otherwise.
    carry({&objPivoInv::type});
    g.run("tap objVyjdizHospody");
    EXPECT_EQ(scene(), scene::roomPolicie.value);
    EXPECT_EQ(g.state().konec, 1);
    // The ending is stored at the arrest, in the same file as the kill.
    EXPECT_TRUE(dataHas("hospodsky=1"));
    EXPECT_EQ(messages(), std::vector<int>{129});
    EXPECT_EQ(vibrations(), std::vector<int>{113});  // the arrest scene's, none from the exit
    EXPECT_EQ(g.runtime().find<objInventar>(), nullptr);
    // The arrest removes the items along with the panel that held them.
    EXPECT_TRUE(g.runtime().instances(objInvParent::type).empty());
}
