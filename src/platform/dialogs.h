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

// The phone's dialogs, drawn by the game over everything, newest on top.
// Messages and questions are asynchronous: the answer is queued and later
// delivered as an event carrying the dialog's id. A blocking message halts
// the game until it is dismissed.
class Dialogs {
public:
    Dialogs(Transcript& transcript, std::string languageCode, Canvas& metrics);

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

    // Touches, which go to the topmost dialog only.
    void press(Point p);
    void release(Point p);

    std::vector<std::pair<Id, DialogStatus>> takeAnswers();
    void draw(Canvas& canvas);

    static constexpr const char* kFont = "fntDialog";
    static constexpr const char* kSmallFont = "fntDialogSmall";

private:
    enum class Kind { Message, Question, Blocking };
    struct Button {
        DialogStatus status;
        std::string label;
        Box box;
    };
    struct Dialog {
        Kind kind;
        Id id;
        std::string text;
        std::function<void(DialogStatus)> onAnswer;
    };
    struct Layout {
        Box box;
        std::string font;
        std::vector<std::string> lines;
        double lineHeight = 0;
        std::vector<Button> buttons;
    };

    Id push(Kind kind, const std::string& text, int number);
    Layout layout(const Dialog& dialog, Canvas& canvas) const;
    std::vector<Button> buttonsFor(Kind kind) const;
    void close(DialogStatus status);

    Transcript& transcript_;
    std::string ok_, yes_, no_;
    std::vector<Dialog> stack_;
    std::vector<std::pair<Id, DialogStatus>> answers_;
    Canvas& metrics_;  // for hit tests, which need the same layout as drawing
    int pressedButton_ = -1;
};

}  // namespace platform
