// The hotspot finder: a finger held still where nothing answers, or the
// hotspot key held, outlines what can be touched in a story scene, and
// nothing in the game hears of it.

#include <functional>
#include <set>

#include "inventory/inventory_panel.h"
#include "recording_canvas.h"
#include "story_fixture.h"

using testing_support::StoryTest;
namespace scene = core::scene;

namespace {

constexpr const char* kEmptyPub = "680 200";  // a spot of the pub where nothing is

// A light outline is two rectangles around a box, 3 and 1 pixels out.
bool outlines(const testing_support::RecordingCanvas::Rect& r, const platform::Box& b) {
    return r.outline && r.x1 == b.left - 3 && r.y1 == b.top - 3 && r.x2 == b.right + 3 && r.y2 == b.bottom + 3;
}

struct HotspotTest : StoryTest {
    // The names of the objects outlined in the frame drawn now.
    std::set<std::string> outlined() {
        testing_support::RecordingCanvas canvas;
        g.runtime().draw(canvas);
        std::set<std::string> names;
        size_t outlineRects = 0;
        for (const auto& r : canvas.rects) {
            if (!r.outline) continue;
            auto* o = findOutlined(r);
            if (o) {
                names.insert(o->typeName());
                ++outlineRects;
            }
        }
        EXPECT_EQ(outlineRects, names.size()) << "an object outlined twice";
        return names;
    }
    platform::Object* findOutlined(const testing_support::RecordingCanvas::Rect& r) {
        for (auto* o : g.runtime().objects())
            if (!o->persistent() && outlines(r, o->bbox())) return o;
        return nullptr;
    }
    // Holds the finger down at `at` for `steps` steps.
    void hold(const std::string& at, int steps) { g.run("press " + at + "\nstep " + std::to_string(steps)); }
};

using Names = std::set<std::string>;
const int kHoldSteps = 18;  // 0.6 s at 30 steps a second

}  // namespace

TEST_F(HotspotTest, AFingerHeldStillOnNothingOutlinesWhatAnswersUntilItIsLiftedAndNothingHearsOfIt) {
    enter(scene::roomHospodaUvnitr);
    const std::string before = g.game().describeState();
    hold(kEmptyPub, kHoldSteps);  // the first of these steps is the one the finger goes down in
    EXPECT_EQ(outlined(), Names{});
    step();
    // The door to the back room stays shut until the warhead: nothing to touch there yet.
    EXPECT_EQ(outlined(), (Names{"objInfoHospoda", "objBarman", "objSirky", "objPivo", "objAbsinth", "objWhiskey",
                                 "objVyjdizHospody"}));
    g.run("move 690 205\nstep 30");
    EXPECT_EQ(outlined().size(), 7u) << "a finger that strays once they show keeps them";
    g.run("release\nstep");
    EXPECT_EQ(outlined(), Names{});
    EXPECT_EQ(g.transcript(), std::vector<std::string>{}) << "no object reacted to the held touch";
    EXPECT_EQ(g.game().describeState(), before);
    EXPECT_EQ(scene(), scene::roomHospodaUvnitr.value);
}

TEST_F(HotspotTest, TheHotspotKeyShowsThemAtOnceAndOnlyInAStoryScene) {
    g.run("hotspot-key down");
    EXPECT_EQ(outlined(), (Names{"objInfoUlice", "objHoumles", "objFlaska", "objUliceGraffiti", "objJdiNaMapuzUlice"}));
    g.run("hotspot-key up");
    EXPECT_EQ(outlined(), Names{});
    g.run("back\nstep\nhotspot-key down");
    EXPECT_EQ(scene(), scene::roomMenu.value);
    EXPECT_EQ(outlined(), Names{});
    g.run("tap objBtnPlay");
    EXPECT_EQ(scene(), scene::roomUlice.value);
    EXPECT_EQ(outlined().size(), 5u) << "the key still held back in the street";
    g.run("tap objInfoUlice");
    EXPECT_EQ(outlined(), Names{}) << "a dialog is open";
    g.run("hotspot-key up");
    EXPECT_TRUE(g.events("restart").empty());
}

TEST_F(HotspotTest, ATouchThatLandsOnSomethingOrStraysShowsNothing) {
    struct Case {
        const char* what;
        std::string press, then;
    };
    g.state().vyskakovaciHlasky = 0;  // the matches go without a word
    enter(scene::roomHospodaUvnitr);
    carry({&inventory::objPivoInv::type});
    const Case cases[] = {
        {"on the matches, which go at once", "objSirky", ""},
        {"on an item, which follows the finger", "objPivoInv", ""},
        {"on nothing, then 20 pixels away", kEmptyPub, "move 700 200\nstep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.run("press " + c.press + "\nstep");
        if (!c.then.empty()) g.run(c.then);
        step(kHoldSteps + 5);
        EXPECT_EQ(outlined(), Names{});
        g.run("release\nstep");
    }
    EXPECT_FALSE(g.runtime().findVisibleByName("objSirky"));
}

TEST_F(HotspotTest, OnlyWhatAnswersNowIsOutlined) {
    struct Case {
        const char* what;
        core::SceneName where;
        const char* object;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"the gun store, once the hobo has told of it", scene::roomMapa, "objKrytkaObchoduSeZbranemi",
         [this] { g.state().obchodSeZbranemi = 1; }},
        {"the back room, once the barman has the warhead", scene::roomHospodaUvnitr, "objJdiDoTajneMistnosti",
         [this] {
             carry({&inventory::objAtomovkaInv::type});
             g.run("drag objAtomovkaInv objBarman\nanswer ok");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startPlay();
        enter(c.where);
        g.run("hotspot-key down");
        EXPECT_FALSE(outlined().count(c.object));
        c.change();
        step();
        EXPECT_TRUE(outlined().count(c.object));
        g.run("hotspot-key up");
    }
    // The other way: the hobo dead answers nothing any more.
    startPlay();
    carry({&inventory::objFlaskaInv::type});
    g.run("drag objFlaskaInv objHoumles\nanswer yes\nhotspot-key down");
    EXPECT_FALSE(outlined().count("objHoumles"));
}
