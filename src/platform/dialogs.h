#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/object.h"
#include "platform/transcript.h"
#include "platform/types.h"

namespace platform {

class Canvas;
class SpriteLibrary;

// Which edge of the screen a scene's dialogs sit at, so they leave what the
// scene is about in view.
enum class DialogPlace { Top, Bottom };

// Where dialogs go now: the scene's edge, and a box they must leave clear
// (the inventory panel; empty for none).
struct DialogArrangement {
    DialogPlace place = DialogPlace::Top;
    Box keepClear;
};

// The phone's dialogs, drawn by the game over everything, newest on top.
// Messages and questions are asynchronous: the answer is queued and later
// delivered as an event carrying the dialog's id. A blocking message halts
// the game until it is dismissed.
class Dialogs {
public:
    Dialogs(Transcript& transcript, std::string languageCode, Canvas& metrics, SpriteLibrary& sprites,
            std::function<DialogArrangement()> arrangement);

    Id message(const std::string& text, int number);
    Id question(const std::string& text, int number);
    // A question of the platform's own: its answer goes to `onAnswer`, not to
    // the game.
    void ownQuestion(const std::string& text, std::function<void(DialogStatus)> onAnswer);
    void blocking(const std::string& text, int number);

    bool empty() const { return stack_.empty(); }
    // Closes every dialog unanswered: a restart leaves nothing of the old run
    // on the screen.
    void dismissAll();
    bool blockingShown() const;
    // Answers the topmost dialog as a script does; false when there is none or
    // the answer does not fit it (yes/no for a question, ok for a message).
    bool answerTop(DialogStatus status);

    // Touches, which go to the topmost dialog only. A button shows itself held
    // from the press until the finger slides off it or is lifted.
    void press(Point p);
    void move(Point p);
    void release(Point p);

    std::vector<std::pair<Id, DialogStatus>> takeAnswers();
    void draw(Canvas& canvas);

    struct Button {
        DialogStatus status;
        std::string label;
        Box box;
    };
    // A dialog as drawn and as touches find it: the paper note, the text's
    // column with its wrapped lines, and the buttons beside the text.
    struct Layout {
        Box note;
        Box text;
        std::string font;
        std::vector<std::string> lines;
        double lineHeight = 0;
        std::vector<Button> buttons;
    };
    // The topmost dialog's layout; an empty note when none is shown.
    Layout topLayout() const;
    // The button of the topmost dialog shown held, or -1.
    int heldButton() const { return pressedButton_; }

    static constexpr const char* kFont = "fntDialog";
    static constexpr const char* kSmallFont = "fntDialogSmall";
    static constexpr const char* kNoteSprite = "sprDialog";
    static constexpr const char* kButtonSprite = "sprBtnDialog";

private:
    enum class Kind { Message, Question, Blocking };
    struct Dialog {
        Kind kind;
        Id id;
        std::string text;
        std::function<void(DialogStatus)> onAnswer;
    };

    Id push(Kind kind, const std::string& text, int number);
    Layout layout(const Dialog& dialog) const;
    std::vector<Button> buttonsFor(Kind kind) const;
    void close(DialogStatus status);
    void drawButton(Canvas& canvas, const Button& button, bool held);

    Transcript& transcript_;
    std::string ok_, yes_, no_;
    std::vector<Dialog> stack_;
    std::vector<std::pair<Id, DialogStatus>> answers_;
    Canvas& metrics_;  // for layout, which touches and drawing share
    SpriteLibrary& sprites_;
    std::function<DialogArrangement()> arrangement_;
    int pressedButton_ = -1;
};

}  // namespace platform
