/*
 * Turns rows of data into scene objects: place() creates the object, onCreate() gives it its look,
 * and its touch handlers show a message or change the scene. The objects keep a reference to their
 * row, not a copy, so a row must outlive them.
 */
#include "world/story_kit.h"

#include <algorithm>

#include "platform/canvas.h"

namespace world {

const ExitRow kToMapFromTown{
    {"objJdiNaMapuzHospody", &PlainExit::type}, kMapExitAt, picture("sprMapa"), core::scene::roomMapa};

void fitFingertip(platform::Object& object) {
    const platform::Box box = object.bbox();
    const double w = box.right - box.left, h = box.bottom - box.top;
    // Each side is raised separately: a 30 by 60 picture gets a 44 by 60 area.
    if (w < kFingertip || h < kFingertip) object.setTouchArea(std::max(w, kFingertip), std::max(h, kFingertip));
}

void RowObject::show(const Look& look) {
    if (look.sprite) {
        setSprite(look.sprite);
        fitFingertip(*this);
    } else {
        // An area is taken as given, without widening to a fingertip.
        setTouchArea(look.w, look.h);
    }
}

void PlainExit::onCreate() {
    show(row_.look);
    if (row_.entryPopup) describeScene(game(), row_.entryPopup);
}

void PlainExit::onPress() {
    if (row_.trigger == Trigger::Press) leave();
}

// Both handlers test the row's trigger, so a tap leaves through just one of them.
void PlainExit::onRelease() {
    if (row_.trigger == Trigger::Release) leave();
}

void PlainExit::leave() {
    game().feedback.vibrate(3);
    game().goTo(row_.to);
}

void StoryInfoButton::onCreate() { setSprite("sprInfo"); }

void StoryInfoButton::onPress() {
    // The two tests are opposites, so the button vibrates once, before or after the message.
    if (row_.vibratesFirst) game().feedback.vibrate(3);
    game().feedback.message(row_.message);
    if (!row_.vibratesFirst) game().feedback.vibrate(3);
}

void StoryInfoButton::onDraw(platform::Canvas& canvas) {
    // The base class draws first, so the letter lands on top.
    Object::onDraw(canvas);
    canvas.setFont("fntI");
    canvas.setColor(platform::kWhite);
    canvas.setAlign(platform::HAlign::Center, platform::VAlign::Middle);
    canvas.drawText(x, y, "i");
}

void ExamineOnly::onCreate() { show(row_.look); }

void ExamineOnly::onPress() {
    say(game(), row_.message, 3);
}

void place(platform::Runtime& rt, const ExitRow& row) { rt.create<PlainExit>(row.at.x, row.at.y, row); }

void place(platform::Runtime& rt, const InfoRow& row) {
    rt.create<StoryInfoButton>(kInfoButtonAt.x, kInfoButtonAt.y, row);
}

void place(platform::Runtime& rt, const ExamineRow& row) { rt.create<ExamineOnly>(row.at.x, row.at.y, row); }

}  // namespace world
