#pragma once

#include <array>
#include <string>

#include "platform/types.h"

namespace platform {

class Canvas;
class Runtime;
class Object;
struct Sprite;

// Describes an object type: its name (as scripts and the game refer to it)
// and the type it derives from, so "every instance of objInvParent" finds
// every item kind.
// Every type registers itself by name, so data that names a type (the
// dispatch table, scripts) can be checked against the types that exist.
struct ObjectType {
    ObjectType(const char* name, const ObjectType* parent);
    ObjectType(const ObjectType&) = delete;
    ObjectType& operator=(const ObjectType&) = delete;

    const char* name;
    const ObjectType* parent;
    bool isA(const ObjectType& other) const {
        for (const ObjectType* t = this; t; t = t->parent)
            if (t == &other) return true;
        return false;
    }
    // The type of that name, or nullptr.
    static const ObjectType* byName(const std::string& name);
};

enum class DialogStatus { Ok, Yes, No };
const char* toString(DialogStatus status);

// A scene object. Handlers have empty defaults; a type overrides those it
// reacts to. Objects are created by Runtime::create and belong to the scene
// that was current then, or to no scene when persistent.
class Object {
public:
    static const ObjectType type;
    virtual ~Object() = default;
    virtual const ObjectType& objectType() const { return type; }
    const char* typeName() const { return objectType().name; }
    bool is(const ObjectType& t) const { return objectType().isA(t); }

    virtual void onCreate() {}
    // A scene that keeps its state is entered again: its objects catch up
    // with what changed elsewhere before its first frame is drawn.
    virtual void onReturn() {}
    virtual void onStep() {}
    virtual void onTimer(int /*index*/) {}
    virtual void onPress() {}
    virtual void onRelease() {}
    virtual void onLeave() {}
    virtual void onPressAnywhere() {}
    virtual void onBackPress() {}
    virtual void onBackRelease() {}
    virtual void onDraw(Canvas& canvas);
    virtual void onItemUsed() {}
    virtual void onDialogAnswer(Id /*dialog*/, DialogStatus /*status*/) {}
    virtual void onHttpReply(Id /*request*/, int /*status*/, const std::string& /*body*/) {}
    // A box that dialogs must not cover while this object is shown; empty for none.
    virtual Box keptClearOfDialogs() const { return {}; }
    // Whether a touch, or an item dropped on it, would make it react now.
    // A picture that only shows how things stand says no; the hotspot
    // finder outlines those that say yes.
    virtual bool answersTouch() const { return true; }
    // The scene that this object can take the player to, or nullptr: while
    // it is shown, that scene's pictures are made ready.
    virtual const char* leadsTo() const { return nullptr; }

    // Position of the sprite's origin.
    double x = 0, y = 0;
    int frame = 0;
    bool visible = true;
    int depth = 0;  // larger is drawn first, further back
    double angle = 0;  // degrees, counter-clockwise, for drawing

    void setSprite(const std::string& name);
    // Whether the object shows that sprite now: a look that is its state.
    bool showing(const char* sprite) const;
    const Sprite* sprite() const { return sprite_; }
    // The touch area is the sprite's box, unless set.
    // A touch area of w x h centred on the position, for a thing that the
    // scene's background draws.
    void setTouchArea(double w, double h);
    // Shows no picture from now on; the touch area stays where it was.
    void hidePicture();
    Box bbox() const;
    double distanceTo(const Object& other) const;

    // Timers count steps; 0 or less means not running.
    static constexpr int kTimerCount = 4;
    void setTimer(int index, int steps);
    int timer(int index) const { return timers_.at(index); }

    void destroy();
    bool alive() const { return alive_; }
    bool persistent() const { return persistent_; }
    long serial() const { return serial_; }

    Runtime& runtime() const { return *runtime_; }

protected:
    // Persistent objects live outside every scene until destroyed.
    void makePersistent() { persistent_ = true; }

private:
    friend class Runtime;
    Runtime* runtime_ = nullptr;
    const Sprite* sprite_ = nullptr;
    const Sprite* mask_ = nullptr;  // the picture whose box stays the touch area once hidden
    Box area_{};  // the touch area relative to the position, when set
    bool hasArea_ = false;
    std::array<int, kTimerCount> timers_{};
    std::array<long, kTimerCount> timerSetAt_{};  // the step that set each timer
    bool alive_ = true;
    bool persistent_ = false;
    long serial_ = 0;
};

}  // namespace platform

// Declares the object type of a class: DRV_OBJECT(objHoumles, GameObject).
#define DRV_OBJECT(Name, Base)                                                 \
public:                                                                        \
    static inline const ::platform::ObjectType type{#Name, &Base::type};      \
    const ::platform::ObjectType& objectType() const override { return type; }

// Declares the type of a family of objects that are rows of data, each row
// carrying its own type: the class returns the row's type from objectType().
#define DRV_OBJECT_FAMILY(Name, Base)                                          \
public:                                                                        \
    static inline const ::platform::ObjectType type{#Name, &Base::type};
