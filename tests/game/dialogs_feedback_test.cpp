// Dialogs and their answers, the settings that gate feedback, sounds.

#include <sstream>

#include "headless_game.h"
#include "inventory/inventory_panel.h"

using testing_support::GameOptions;
using testing_support::HeadlessGame;

namespace {

// Asks a question when told to and remembers only the answer to its own.
class Asker : public core::GameObject {
    DRV_OBJECT(Asker, core::GameObject)
public:
    // Keeps only the newest id. A second call overwrites it, so an answer to the earlier question
    // no longer matches and is dropped by onDialogAnswer.
    void ask(int number) { mine = game().feedback.question(number); }
    void onDialogAnswer(core::Id id, platform::DialogStatus status) override {
        if (id == mine) answers.push_back(status);
    }
    core::Id mine;
    std::vector<platform::DialogStatus> answers;
};

// Builds options with one extra scene holding two identical askers, so a test can tell an answer
// that reached the right object from one that merely arrived.
GameOptions withAskers() {
    GameOptions o;
    o.extraScenes.push_back({"tAsk", true, "", [](platform::Runtime& rt) {
                                 rt.create<Asker>(0, 0);
                                 rt.create<Asker>(0, 0);
                             }});
    return o;
}

// "X Y" of the middle of a box, for a script.
std::string at(const platform::Box& b) {
    // The midpoint of each axis: a box from 100 to 300 across and 40 to 80 down gives the point
    // 200, 60.
    return std::to_string((b.left + b.right) / 2) + " " + std::to_string((b.top + b.bottom) / 2);
}

// The game is built with the fixture, before SetUp moves it to the askers' scene. The two pointers
// are borrowed from the runtime, so a test that leaves tAsk must not use them afterwards.
struct DialogTest : ::testing::Test {
    void SetUp() override {
        g.run("step 3");
        g.runtime().goTo("tAsk");
        g.run("step");
        auto askers = g.runtime().instances(Asker::type);
        // Checked access, so a scene that did not produce both askers stops the test here instead
        // of leaving a bad pointer for later.
        first = static_cast<Asker*>(askers.at(0));
        second = static_cast<Asker*>(askers.at(1));
    }
    HeadlessGame g{withAskers()};
    Asker* first = nullptr;
    Asker* second = nullptr;
};

}  // namespace

TEST_F(DialogTest, StackedQuestionsEachReachTheirOwnAsker) {
    first->ask(179);
    second->ask(181);
    // Answers come off the stack in reverse order of asking: No goes to question 181 from second,
    // then Yes to question 179 from first.
    g.run("answer no\nanswer yes");  // the newest is on top
    EXPECT_EQ(second->answers, std::vector<platform::DialogStatus>{platform::DialogStatus::No});
    EXPECT_EQ(first->answers, std::vector<platform::DialogStatus>{platform::DialogStatus::Yes});
    auto asked = g.events("question");
    ASSERT_EQ(asked.size(), 2u);
    // The event text comes without step number and event name, so it starts at the question's
    // number. The id in it must be the one the asker was given.
    EXPECT_EQ(asked[1], "181 id=" + second->mine.str() + " \"Do you really want to quit the game?\"");
}

TEST_F(DialogTest, AnAnswerCarryingAnotherIdIsIgnoredAndANewQuestionReplacesTheOld) {
    first->ask(181);
    // Saved before the next call overwrites it; without the copy there would be nothing to compare
    // the new id with.
    core::Id old = first->mine;
    first->ask(181);
    ASSERT_NE(old, first->mine);
    g.run("answer no");  // the newer question
    // The second question did not close the first. This command would fail the test if no dialog
    // were left, so its success shows that the old one was still open and its answer went
    // unclaimed.
    g.run("answer yes");  // the replaced one: nobody holds its id any more
    EXPECT_EQ(first->answers, std::vector<platform::DialogStatus>{platform::DialogStatus::No});
    EXPECT_TRUE(second->answers.empty());
}

TEST_F(DialogTest, TouchesGoToTheTopDialogAndItsButtonsAnswerIt) {
    first->ask(181);
    auto& dialogs = g.runtime().dialogs();
    platform::Dialogs::Layout l = dialogs.topLayout();
    // Stops the test before buttons[1] is read from a shorter list.
    ASSERT_EQ(l.buttons.size(), 2u);
    ASSERT_EQ(l.buttons[1].status, platform::DialogStatus::No);
    std::string text = at(l.text), no = at(l.buttons[1].box);
    g.run("tap " + text);  // on the text: nothing
    EXPECT_TRUE(first->answers.empty());
    EXPECT_FALSE(dialogs.empty());
    // A press without a release, so the button is only held. The number checked next is its index
    // in the layout's buttons, where 1 is No.
    g.run("press " + no + "\nstep");
    EXPECT_EQ(dialogs.heldButton(), 1);
    // Leaving the button ends the hold for good: coming back before the release does not take it
    // up again, so heldButton is -1 and nothing is answered. Only the fresh tap below counts.
    g.run("move " + text + "\nstep\nmove " + no + "\nrelease\nstep");  // slid off and back: it came up
    EXPECT_EQ(dialogs.heldButton(), -1);
    EXPECT_TRUE(first->answers.empty());
    g.run("tap " + no);
    ASSERT_EQ(first->answers.size(), 1u);
    EXPECT_EQ(first->answers[0], platform::DialogStatus::No);
    // Uses tryRun because the command is expected to fail, and run would turn that into a test
    // failure. The tap closed the only dialog, so the error text is known exactly.
    EXPECT_FALSE(g.tryRun("answer ok"));
    EXPECT_EQ(g.error(), "no dialog to answer ok");
}

TEST_F(DialogTest, DialogsSitAtTheirScenesEdgeAndLeaveAShownPanelInView) {
    struct Case {
        const char* scene;
        bool panel;
        bool panelShown;
        bool atTop;
    };
    const Case cases[] = {
        {"tAsk", false, false, true},
        {"tAsk", true, true, true},
        {"tAsk", true, false, true},  // hidden for the menu: the whole width again
        {"roomIntro2", false, false, false},
    };
    for (const Case& c : cases) {
        inventory::scrVymazInventar(g.runtime());
        g.runtime().goTo(c.scene);
        g.run("step");
        if (c.panel) {
            inventory::createPanel(g.runtime());
            inventory::setInventoryVisible(g.runtime(), c.panelShown);
        }
        while (g.runtime().dialogs().answerTop(platform::DialogStatus::Ok)) g.run("step");
        // The loop above has already accepted the dialogs that were open, stepping after each one,
        // so the layout read next belongs to this question and not to one the scene brought up.
        g.game().feedback.question(179);
        platform::Box note = g.runtime().dialogs().topLayout().note;
        std::string what = std::string(c.scene) + (c.panel ? c.panelShown ? " with the panel" : " panel hidden" : "");
        // This check and the next work as a pair: a note at the top must start within 30 pixels of
        // that edge and also stay clear of the bottom one, and the other way round for roomIntro2.
        EXPECT_EQ(note.top < 30, c.atTop) << what;
        EXPECT_EQ(note.bottom > platform::kScreenHeight - 30, !c.atTop) << what;
        EXPECT_LT(note.left, 40) << what;
        // A shown panel limits the note's right side. Otherwise the note has to reach more than
        // 100 pixels past the panel's left edge, which proves that a hidden panel no longer
        // narrows it.
        if (c.panelShown) EXPECT_LE(note.right, inventory::objInventar::kLeft) << what;
        else EXPECT_GT(note.right, inventory::objInventar::kLeft + 100) << what;
        // Closes the question so that it is not carried into the next case.
        g.run("answer no");
    }
}

// Every text of the table, in both languages, as a message and as a
// question, next to the panel where the note is narrowest: nothing runs out
// of the note, no word is lost, and the note leaves most of the screen free.
TEST_F(DialogTest, EveryTextFitsItsNoteInBothLanguages) {
    // The panel stays up through the whole loop, which is why the allowed area below ends at its
    // left edge and not at the screen's.
    inventory::createPanel(g.runtime());
    platform::Canvas& metrics = g.runtime().services().canvas;
    auto inside = [](const platform::Box& inner, const platform::Box& outer) {
        return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
               inner.bottom <= outer.bottom;
    };
    for (int language : {0, 1}) {
        // Set before the text is fetched and the dialog opened, so both use the same language.
        g.state().jazyk = language;
        // Both ends count: 183 texts, two forms and two languages make 732 notes.
        for (int number = 1; number <= 183; ++number) {
            for (bool question : {false, true}) {
                std::string text = g.game().getText(number);
                if (question) g.game().feedback.question(number);
                else g.game().feedback.message(number);
                platform::Dialogs::Layout l = g.runtime().dialogs().topLayout();
                std::string what =
                    std::to_string(number) + (language ? " cs" : " en") + (question ? " question" : "");
                EXPECT_TRUE(inside(l.note, {0, 0, inventory::objInventar::kLeft, platform::kScreenHeight})) << what;
                EXPECT_LE(l.note.bottom - l.note.top, platform::kScreenHeight / 2.0) << what;
                EXPECT_TRUE(inside(l.text, l.note)) << what;
                // The text box must have room for all its lines: four lines of height 20 need at
                // least 80.
                EXPECT_GE(l.text.bottom - l.text.top, l.lines.size() * l.lineHeight) << what;
                std::string joined;
                for (const auto& line : l.lines) {
                    // Measured in the font the layout itself chose, since a width taken in another
                    // font would say nothing about this note.
                    EXPECT_LE(metrics.textWidth(l.font, line), l.text.right - l.text.left) << what << ": " << line;
                    joined += (joined.empty() ? "" : " ") + line;
                }
                // Splitting the source at whitespace and joining it with single spaces gives it
                // the same form as the joined lines. Where a line breaks then makes no difference,
                // but a missing word, or one cut in two by a break, does.
                std::istringstream words(text);
                std::string word, expected;
                while (words >> word) expected += (expected.empty() ? "" : " ") + word;
                EXPECT_EQ(joined, expected) << what;
                for (const auto& b : l.buttons) {
                    EXPECT_TRUE(inside(b.box, l.note)) << what;
                    // The buttons stand to the right of the text, so neither covers the other.
                    EXPECT_GE(b.box.left, l.text.right) << what;
                }
                // Each note is closed before the next opens, so topLayout is read from a stack
                // that does not grow. Questions take No here and messages Ok.
                g.runtime().dialogs().answerTop(question ? platform::DialogStatus::No : platform::DialogStatus::Ok);
            }
        }
    }
}

TEST_F(DialogTest, TheBlockingMessageHaltsTheGameUntilDismissed) {
    // The timer shows whether game time passes: ten steps under the blocking message leave it at
    // 2, and two steps after the answer bring it to 0.
    first->setTimer(0, 2);
    g.game().feedback.blocking(182);
    g.run("step 10");
    EXPECT_EQ(first->timer(0), 2);
    EXPECT_EQ(g.events("blocking").size(), 1u);
    g.run("answer ok\nstep 2");
    EXPECT_EQ(first->timer(0), 0);
}

TEST(Feedback, SettingsGateExactlyWhatTheyShould) {
    HeadlessGame g;
    g.run("step 3");
    auto& f = g.game().feedback;
    auto& s = g.state();
    // With all three off, the popup gives no id and the vibration and sndPiti leave no event. The
    // other three sounds and the plain message still come through.
    s.zvuky = s.vibrace = s.vyskakovaciHlasky = 0;
    EXPECT_TRUE(f.popup(8).isNone());
    f.vibrate(21);
    f.play(core::sound::sndPiti);
    f.play(core::sound::sndNabiti);
    f.play(core::sound::sndRozbiteSklo);
    f.play(core::sound::sndAlarm);
    EXPECT_FALSE(f.message(6).isNone());
    EXPECT_TRUE(g.events("vibrate").empty());
    EXPECT_EQ(g.events("sound"),
              (std::vector<std::string>{"sndNabiti priority=0", "sndRozbiteSklo priority=1", "sndAlarm loop priority=0"}));
    ASSERT_EQ(g.events("message").size(), 1u);
    // The trailing space matters: a text number such as 60 would also begin with 6.
    EXPECT_EQ(g.events("message")[0].substr(0, 2), "6 ");
    s.zvuky = s.vibrace = s.vyskakovaciHlasky = 1;
    EXPECT_FALSE(f.popup(8).isNone());
    f.vibrate(3);
    f.play(core::sound::sndPiti);
    // Only the second call shows up. The 21 asked for while the setting was off was dropped, not
    // kept for later.
    EXPECT_EQ(g.events("vibrate"), std::vector<std::string>{"3"});
    EXPECT_EQ(g.events("sound").back(), "sndPiti priority=0");
    // One from message(6) and one from the second popup, which is recorded as the same kind of
    // event.
    EXPECT_EQ(g.events("message").size(), 2u);
}

TEST(Feedback, SoundsPlayForTheirLengthInGameTimeAndLoopsUntilStopped) {
    HeadlessGame g;
    g.run("step 3");
    auto& f = g.game().feedback;
    f.play(core::sound::sndNabiti);  // 0.6 s
    f.play(core::sound::sndAlarm);
    // At 30 steps a second 0.6 s is 18 steps, so the sound is still on after 15 and over after 20.
    g.run("step 15");
    EXPECT_TRUE(f.isPlaying(core::sound::sndNabiti));
    g.run("step 5");
    EXPECT_FALSE(f.isPlaying(core::sound::sndNabiti));
    g.run("step 300");
    EXPECT_TRUE(f.isPlaying(core::sound::sndAlarm));
    f.stop(core::sound::sndAlarm);
    // The second stop finds nothing playing and must not add another sound-stop event.
    f.stop(core::sound::sndAlarm);
    EXPECT_FALSE(f.isPlaying(core::sound::sndAlarm));
    EXPECT_EQ(g.events("sound-stop"), std::vector<std::string>{"sndAlarm"});
}

TEST(AudioChannels, AHigherPriorityTakesTheLowestBusyChannel) {
    platform::ChannelTable table(3);
    table.assign(0, "a", 0);
    table.assign(1, "b", 1);
    table.assign(2, "c", 0);
    // A free channel is taken first, whatever the priorities: only channel 1 is idle.
    EXPECT_EQ(table.choose(0, {true, false, true}), 1);
    // All are busy with priorities 0, 1 and 0. The request for 1 beats channels 0 and 2, and the
    // first of them is chosen.
    EXPECT_EQ(table.choose(1, {true, true, true}), 0);
    // An equal priority is not enough to take a channel over.
    EXPECT_EQ(table.choose(0, {true, true, true}), std::nullopt);
    // Even a request that beats every channel takes the lowest. Channel 0 still counts as priority
    // 0, so the earlier choose calls did not change the table.
    EXPECT_EQ(table.choose(2, {true, true, true}), 0);
}
