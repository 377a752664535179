/*
 * Keeps a stack of dialogs, lays them out, draws them and turns touches into answers. push puts a
 * dialog on top; press, move and release track one of its buttons by index, and a release on that
 * button leads to close, as answerTop does for scripts. close pops the dialog and passes the
 * answer to its callback or to answers_, which takeAnswers empties. Drawing and touches both work
 * out positions afresh through layout, so they agree as long as arrangement_ returns the same.
 */
#include "platform/dialogs.h"

#include "platform/canvas.h"

#include <algorithm>

namespace platform {

namespace {

constexpr double kMargin = 12;          // from the screen's edges and from a box kept clear
constexpr double kMaxNoteWidth = 900;
constexpr double kPadX = 24, kPadY = 18;
constexpr double kTextToButtons = 20;
constexpr double kButtonWidth = 136, kButtonHeight = 58;  // the button picture's size
constexpr double kButtonGap = 10;
constexpr double kPlateCentreUp = 26, kPlateCentreHeld = 32;  // the label sits on the plate, which sinks when held
constexpr double kMaxTextHeight = 200;  // beyond this the small font
constexpr double kPaperMargin = 10;     // the note's picture reaches this far out: tape and shadow
constexpr double kPaperBorder = 40;     // its corners and edges, kept unstretched
constexpr double kStackShift = 8;       // older dialogs peek out behind the newest
constexpr Color kInk{43, 36, 28, 255};
constexpr Color kDim{0, 0, 0, 70};

bool czechSpeaking(const std::string& code) { return code == "cs" || code == "sk"; }

}  // namespace

const char* toString(DialogStatus status) {
    switch (status) {
        case DialogStatus::Ok: return "ok";
        case DialogStatus::Yes: return "yes";
        case DialogStatus::No: return "no";
    }
    return "?";
}

Dialogs::Dialogs(Transcript& transcript, std::string languageCode, Canvas& metrics, SpriteLibrary& sprites,
                 std::function<DialogArrangement()> arrangement)
    : transcript_(transcript),
      ok_("OK"),
      yes_(czechSpeaking(languageCode) ? "Ano" : "Yes"),
      no_(czechSpeaking(languageCode) ? "Ne" : "No"),
      metrics_(metrics),
      sprites_(sprites),
      arrangement_(std::move(arrangement)) {}

Id Dialogs::push(Kind kind, const std::string& text, int number) {
    // A blocking dialog gets no id, since its answer is never queued for the game.
    Id id = kind == Kind::Blocking ? Id{} : Id::next();
    stack_.push_back({kind, id, text, nullptr});
    // The held index belonged to the dialog that is now covered.
    pressedButton_ = -1;
    // The order must match Kind, whose value is the index.
    static constexpr const char* names[] = {"message", "question", "blocking"};
    std::string fields = std::to_string(number) + " ";
    if (kind != Kind::Blocking) fields += "id=" + id.str() + " ";
    transcript_.record(names[static_cast<int>(kind)], fields + jsonString(text));
    return id;
}

Id Dialogs::message(const std::string& text, int number) { return push(Kind::Message, text, number); }
Id Dialogs::question(const std::string& text, int number) { return push(Kind::Question, text, number); }
void Dialogs::blocking(const std::string& text, int number) { push(Kind::Blocking, text, number); }

void Dialogs::ownQuestion(const std::string& text, std::function<void(DialogStatus)> onAnswer) {
    push(Kind::Question, text, 0);
    // push has just made this dialog the last one, so the callback lands on it. An empty callback
    // would leave the answer to be queued like any other.
    stack_.back().onAnswer = std::move(onAnswer);
}

bool Dialogs::blockingShown() const {
    // The whole stack is searched, because a later dialog may lie over a blocking one.
    for (const auto& d : stack_)
        if (d.kind == Kind::Blocking) return true;
    return false;
}

bool Dialogs::answerTop(DialogStatus status) {
    if (stack_.empty()) return false;
    bool isQuestion = stack_.back().kind == Kind::Question;
    // Refuses Ok for a question, and Yes or No for a message or blocking dialog.
    if (isQuestion == (status == DialogStatus::Ok)) return false;
    close(status);
    return true;
}

void Dialogs::close(DialogStatus status) {
    // The dialog is copied and popped before its callback runs, so the callback may open another
    // dialog without disturbing this one or having its own popped.
    Dialog top = stack_.back();
    stack_.pop_back();
    pressedButton_ = -1;
    if (top.kind == Kind::Blocking) {
        transcript_.record("answer", std::string("blocking ") + toString(status));
        return;
    }
    transcript_.record("answer", "id=" + top.id.str() + " " + toString(status));
    if (top.onAnswer) top.onAnswer(status);
    else answers_.push_back({top.id, status});
}

std::vector<Dialogs::Button> Dialogs::buttonsFor(Kind kind) const {
    // The boxes stay empty here; layout fills them in. pressedButton_ is an index into this order.
    if (kind == Kind::Question) return {{DialogStatus::Yes, yes_, {}}, {DialogStatus::No, no_, {}}};
    return {{DialogStatus::Ok, ok_, {}}};
}

// The note spans the screen, or the wider side of a box kept clear, at the
// scene's edge; the text takes its left part, the buttons stand to its right.
Dialogs::Layout Dialogs::layout(const Dialog& dialog) const {
    DialogArrangement where = arrangement_();
    double areaLeft = 0, areaRight = kScreenWidth;
    if (!where.keepClear.empty()) {
        // Compares the free width on either side of the box. A box from 600 to 960 on a 960 wide
        // screen leaves 600 on the left and 0 on the right, so the note stays left of 600.
        if (where.keepClear.left >= kScreenWidth - where.keepClear.right) areaRight = where.keepClear.left;
        else areaLeft = where.keepClear.right;
    }
    // With nothing to keep clear on a 960 wide screen, 936 would fit, so the limit of 900 applies
    // and the note starts at 30. The text column is then 900 - 48 - 20 - 136 = 696 wide.
    double width = std::min(kMaxNoteWidth, areaRight - areaLeft - 2 * kMargin);
    double left = (areaLeft + areaRight - width) / 2;

    Layout l;
    l.buttons = buttonsFor(dialog.kind);
    double textWidth = width - 2 * kPadX - kTextToButtons - kButtonWidth;
    // The small font is the last resort: its lines are kept even if they too exceed the limit. At
    // a line height of 30, seven lines make 210 and bring it in.
    for (const char* font : {kFont, kSmallFont}) {
        l.font = font;
        l.lines = metrics_.wrap(l.font, dialog.text, textWidth);
        l.lineHeight = metrics_.lineHeight(l.font);
        if (l.lines.size() * l.lineHeight <= kMaxTextHeight) break;
    }
    // Empty text still takes the height of one line.
    double textHeight = std::max<double>(1, l.lines.size()) * l.lineHeight;
    double buttonsHeight = l.buttons.size() * kButtonHeight + (l.buttons.size() - 1) * kButtonGap;
    // The taller of text and buttons sets the height, and the other is centred against it. Two
    // buttons need 2 * 58 + 10 = 126, so a question's note is at least 162 high.
    double inner = std::max(textHeight, buttonsHeight);
    double height = inner + 2 * kPadY;
    double top = where.place == DialogPlace::Top ? kMargin : kScreenHeight - kMargin - height;
    l.note = {left, top, left + width, top + height};
    double textTop = top + kPadY + (inner - textHeight) / 2;
    l.text = {left + kPadX, textTop, left + kPadX + textWidth, textTop + textHeight};
    double buttonLeft = l.note.right - kPadX - kButtonWidth;
    double buttonTop = top + kPadY + (inner - buttonsHeight) / 2;
    for (auto& b : l.buttons) {
        b.box = {buttonLeft, buttonTop, buttonLeft + kButtonWidth, buttonTop + kButtonHeight};
        buttonTop += kButtonHeight + kButtonGap;
    }
    return l;
}

Dialogs::Layout Dialogs::topLayout() const { return stack_.empty() ? Layout{} : layout(stack_.back()); }

void Dialogs::press(Point p) {
    pressedButton_ = -1;
    if (stack_.empty()) return;
    Layout l = layout(stack_.back());
    for (size_t i = 0; i < l.buttons.size(); ++i)
        if (l.buttons[i].box.contains(p)) pressedButton_ = static_cast<int>(i);
}

void Dialogs::move(Point p) {
    if (stack_.empty() || pressedButton_ < 0) return;
    // Once cleared, the button is not held again when the finger slides back; that takes a new
    // press.
    if (!layout(stack_.back()).buttons[static_cast<size_t>(pressedButton_)].box.contains(p)) pressedButton_ = -1;
}

void Dialogs::release(Point p) {
    if (stack_.empty() || pressedButton_ < 0) return;
    // The layout is a local copy, so `b` stays valid while close removes the dialog.
    Layout l = layout(stack_.back());
    const Button& b = l.buttons[static_cast<size_t>(pressedButton_)];
    if (b.box.contains(p)) close(b.status);
    pressedButton_ = -1;
}

std::vector<std::pair<Id, DialogStatus>> Dialogs::takeAnswers() {
    std::vector<std::pair<Id, DialogStatus>> out;
    // The swap leaves answers_ empty, so each answer is handed out once, in the order the dialogs
    // were closed.
    out.swap(answers_);
    return out;
}

void Dialogs::drawButton(Canvas& canvas, const Button& button, bool held) {
    double x = (button.box.left + button.box.right) / 2;
    // The sprite is placed by the middle of the box, which relies on its origin being at its
    // centre. Frame 1 is the held picture.
    canvas.drawSprite(sprites_.get(kButtonSprite), held ? 1 : 0, x, (button.box.top + button.box.bottom) / 2);
    canvas.setFont(kFont);
    canvas.setColor(held ? kBlack : kWhite);
    canvas.setAlign(HAlign::Center, VAlign::Middle);
    canvas.drawText(x, button.box.top + (held ? kPlateCentreHeld : kPlateCentreUp), button.label);
}

void Dialogs::draw(Canvas& canvas) {
    if (stack_.empty()) return;
    canvas.setColor(kDim);
    canvas.drawRect(0, 0, kScreenWidth, kScreenHeight, false);
    bool fromTop = arrangement_().place == DialogPlace::Top;
    const Sprite& paper = sprites_.get(kNoteSprite);
    for (size_t i = 0; i < stack_.size(); ++i) {
        Layout l = layout(stack_[i]);
        // Of three dialogs the oldest is shifted by 16, the next by 8 and the newest not at all,
        // so the newest is drawn exactly where touches look for it.
        double behind = static_cast<double>(stack_.size() - 1 - i) * kStackShift;
        double dx = -behind, dy = fromTop ? behind : -behind;  // down from the top edge, up from the bottom
        canvas.drawSpriteSliced(paper, 0,
                                {l.note.left - kPaperMargin + dx, l.note.top - kPaperMargin + dy,
                                 l.note.right + kPaperMargin + dx, l.note.bottom + kPaperMargin + dy},
                                kPaperBorder);
        // Older dialogs show only their paper; text and buttons are drawn for the newest alone.
        if (i + 1 != stack_.size()) continue;
        canvas.setFont(l.font);
        canvas.setColor(kInk);
        canvas.setAlign(HAlign::Left, VAlign::Top);
        double y = l.text.top;
        for (const auto& line : l.lines) {
            canvas.drawText(l.text.left, y, line);
            y += l.lineHeight;
        }
        for (size_t b = 0; b < l.buttons.size(); ++b)
            drawButton(canvas, l.buttons[b], static_cast<int>(b) == pressedButton_);
    }
}

void Dialogs::dismissAll() {
    // Callbacks are dropped without being called, and answers already queued but not yet taken are
    // lost too.
    stack_.clear();
    answers_.clear();
    pressedButton_ = -1;
}

}  // namespace platform
