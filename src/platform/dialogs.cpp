#include "platform/dialogs.h"

#include "platform/canvas.h"

namespace platform {

namespace {

constexpr double kBoxWidth = 760;
constexpr double kTextWidth = 700;
constexpr double kMaxTextHeight = 380;
constexpr double kButtonWidth = 150;
constexpr double kButtonHeight = 52;
constexpr double kPadding = 28;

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

Dialogs::Dialogs(Transcript& transcript, std::string languageCode, Canvas& metrics)
    : transcript_(transcript),
      ok_("OK"),
      yes_(czechSpeaking(languageCode) ? "Ano" : "Yes"),
      no_(czechSpeaking(languageCode) ? "Ne" : "No"),
      metrics_(metrics) {}

Id Dialogs::push(Kind kind, const std::string& text, int number) {
    Id id = kind == Kind::Blocking ? Id{} : Id::next();
    stack_.push_back({kind, id, text, nullptr});
    pressedButton_ = -1;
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
    stack_.back().onAnswer = std::move(onAnswer);
}

bool Dialogs::blockingShown() const {
    for (const auto& d : stack_)
        if (d.kind == Kind::Blocking) return true;
    return false;
}

bool Dialogs::answerTop(DialogStatus status) {
    if (stack_.empty()) return false;
    bool isQuestion = stack_.back().kind == Kind::Question;
    if (isQuestion == (status == DialogStatus::Ok)) return false;
    close(status);
    return true;
}

void Dialogs::close(DialogStatus status) {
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
    if (kind == Kind::Question) return {{DialogStatus::Yes, yes_, {}}, {DialogStatus::No, no_, {}}};
    return {{DialogStatus::Ok, ok_, {}}};
}

Dialogs::Layout Dialogs::layout(const Dialog& dialog, Canvas& canvas) const {
    Layout l;
    l.font = kFont;
    l.lines = canvas.wrap(l.font, dialog.text, kTextWidth);
    l.lineHeight = canvas.lineHeight(l.font);
    if (l.lines.size() * l.lineHeight > kMaxTextHeight) {
        l.font = kSmallFont;
        l.lines = canvas.wrap(l.font, dialog.text, kTextWidth);
        l.lineHeight = canvas.lineHeight(l.font);
    }
    double textHeight = std::max<double>(1, l.lines.size()) * l.lineHeight;
    double height = kPadding * 3 + textHeight + kButtonHeight;
    l.box = {(kScreenWidth - kBoxWidth) / 2, (kScreenHeight - height) / 2,
             (kScreenWidth + kBoxWidth) / 2, (kScreenHeight + height) / 2};
    l.buttons = buttonsFor(dialog.kind);
    double gap = 40;
    double total = l.buttons.size() * kButtonWidth + (l.buttons.size() - 1) * gap;
    double left = kScreenWidth / 2.0 - total / 2;
    double top = l.box.bottom - kPadding - kButtonHeight;
    for (auto& b : l.buttons) {
        b.box = {left, top, left + kButtonWidth, top + kButtonHeight};
        left += kButtonWidth + gap;
    }
    return l;
}

void Dialogs::press(Point p) {
    pressedButton_ = -1;
    if (stack_.empty()) return;
    Layout l = layout(stack_.back(), metrics_);
    for (size_t i = 0; i < l.buttons.size(); ++i)
        if (l.buttons[i].box.contains(p)) pressedButton_ = static_cast<int>(i);
}

void Dialogs::release(Point p) {
    if (stack_.empty() || pressedButton_ < 0) return;
    Layout l = layout(stack_.back(), metrics_);
    const Button& b = l.buttons[static_cast<size_t>(pressedButton_)];
    if (b.box.contains(p)) close(b.status);
    pressedButton_ = -1;
}

std::vector<std::pair<Id, DialogStatus>> Dialogs::takeAnswers() {
    std::vector<std::pair<Id, DialogStatus>> out;
    out.swap(answers_);
    return out;
}

void Dialogs::draw(Canvas& canvas) {
    if (stack_.empty()) return;
    canvas.setColor({0, 0, 0, 140});
    canvas.drawRect(0, 0, kScreenWidth, kScreenHeight, false);
    for (size_t i = 0; i < stack_.size(); ++i) {
        Layout l = layout(stack_[i], canvas);
        double shift = (static_cast<double>(stack_.size()) - 1 - i) * -8;  // older dialogs peek out behind
        canvas.setColor({245, 240, 225, 255});
        canvas.drawRect(l.box.left + shift, l.box.top + shift, l.box.right + shift, l.box.bottom + shift, false);
        canvas.setColor({40, 30, 20, 255});
        canvas.drawRect(l.box.left + shift, l.box.top + shift, l.box.right + shift, l.box.bottom + shift, true);
        if (i + 1 != stack_.size()) continue;
        canvas.setFont(l.font);
        canvas.setAlign(HAlign::Center, VAlign::Top);
        double y = l.box.top + kPadding;
        for (const auto& line : l.lines) {
            canvas.drawText(kScreenWidth / 2.0, y, line);
            y += l.lineHeight;
        }
        for (size_t b = 0; b < l.buttons.size(); ++b) {
            const Button& button = l.buttons[b];
            bool held = static_cast<int>(b) == pressedButton_;
            canvas.setColor(held ? Color{200, 190, 170, 255} : Color{70, 55, 40, 255});
            canvas.drawRect(button.box.left, button.box.top, button.box.right, button.box.bottom, false);
            canvas.setColor(held ? kBlack : kWhite);
            canvas.setAlign(HAlign::Center, VAlign::Middle);
            canvas.drawText((button.box.left + button.box.right) / 2, (button.box.top + button.box.bottom) / 2,
                            button.label);
        }
    }
}

void Dialogs::dismissAll() {
    stack_.clear();
    answers_.clear();
    pressedButton_ = -1;
}

}  // namespace platform
