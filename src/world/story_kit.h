#pragma once

// The kit that the story's scenes are written with: plain exits, info
// buttons and examine-only objects as rows of data, the entry description,
// and the one step that starts an ending. See README.md beside this file for
// how a scene is written with it.

#include "core/game.h"
#include "core/names.h"
#include "world/endings.h"

namespace world {

using core::SceneName;
using platform::ObjectType;
using platform::Point;

// What a row's object shows: a sprite, or a touch area of w x h that the
// scene's background draws (a door, a sign).
struct Look {
    const char* sprite = nullptr;
    double w = 0, h = 0;
};
constexpr Look picture(const char* sprite) { return {sprite, 0, 0}; }
constexpr Look area(double w, double h) { return {nullptr, w, h}; }

enum class Trigger { Press, Release };

// Goes to `to` and vibrates 3, on press or on release.
struct ExitRow {
    ObjectType type;  // its own name, for scripts, `objects` and the dispatch
    Point at;
    Look look;
    SceneName to;
    Trigger trigger = Trigger::Press;
    int entryPopup = 0;  // the scene's description, shown on creation, or 0
};

// The letter "i" on its badge: message N whatever the pop-up setting, and
// vibrate 3 (after the message, or before it).
struct InfoRow {
    ObjectType type;
    int message;
    bool vibratesFirst = false;
};

// Shows message N and vibrates 3 on press; nothing else, ever.
struct ExamineRow {
    ObjectType type;
    Point at;
    Look look;
    int message;
};

inline constexpr Point kInfoButtonAt{34, 34};
inline constexpr Point kMapExitAt{56, 494};

// The least width and height of a touch area: a fingertip on the phone.
inline constexpr double kFingertip = 44;
// Widens the touch area of a small picture to a fingertip, around the
// picture's centre (the position).
void fitFingertip(platform::Object& object);

// Shows a row's look at a row's place.
class RowObject : public core::GameObject {
    DRV_OBJECT(RowObject, core::GameObject)
protected:
    void show(const Look& look);
};

class PlainExit : public RowObject {
    DRV_OBJECT_FAMILY(PlainExit, RowObject)
public:
    explicit PlainExit(const ExitRow& row) : row_(row) {}
    const ObjectType& objectType() const override { return row_.type; }
    void onCreate() override;
    void onPress() override;
    void onRelease() override;
    const char* leadsTo() const override { return row_.to.value; }

protected:
    const ExitRow& row() const { return row_; }

private:
    void leave();
    const ExitRow& row_;
};

class StoryInfoButton : public core::GameObject {
    DRV_OBJECT_FAMILY(StoryInfoButton, core::GameObject)
public:
    explicit StoryInfoButton(const InfoRow& row) : row_(row) {}
    const ObjectType& objectType() const override { return row_.type; }
    void onCreate() override;
    void onPress() override;
    void onDraw(platform::Canvas& canvas) override;

private:
    const InfoRow& row_;
};

class ExamineOnly : public RowObject {
    DRV_OBJECT_FAMILY(ExamineOnly, RowObject)
public:
    explicit ExamineOnly(const ExamineRow& row) : row_(row) {}
    const ObjectType& objectType() const override { return row_.type; }
    void onCreate() override;
    void onPress() override;

private:
    const ExamineRow& row_;
};

// Creates a row's object in the scene being set up.
void place(platform::Runtime& rt, const ExitRow& row);
void place(platform::Runtime& rt, const InfoRow& row);
void place(platform::Runtime& rt, const ExamineRow& row);

// The exit to the map in front of the pub, in front of the shop and in the
// gun store: one object type in three scenes.
extern const ExitRow kToMapFromTown;

// The scene's entry description: pop-up N, from the creation handler of the
// one object that shows it, so on the first entry only.
inline void describeScene(core::Game& game, int message) { game.feedback.popup(message); }

// The usual answer to a touch: a message, then a vibration.
inline void say(core::Game& game, int message, int vibration) {
    game.feedback.message(message);
    game.feedback.vibrate(vibration);
}

}  // namespace world
