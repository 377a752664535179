/*
 * Keeps one table of object types by name for the whole program, and gives scene objects their
 * picture, touch box and timers. The box comes from a hidden picture if one is kept, else from a
 * set area, else from the picture shown. Destroying an object only marks it; Runtime frees it
 * later.
 */
#include "platform/object.h"

#include "platform/canvas.h"
#include "platform/runtime.h"

#include <map>

#include "platform/fatal.h"

namespace platform {

namespace {

std::map<std::string, const ObjectType*>& typesByName() {
    // Built on first use, because types register while static objects are being constructed and a
    // plain global map might not exist yet.
    static std::map<std::string, const ObjectType*> types;
    return types;
}

}  // namespace

ObjectType::ObjectType(const char* name, const ObjectType* parent) : name(name), parent(parent) {
    if (!typesByName().emplace(name, this).second) fatal(std::string("two object types are named ") + name);
}

const ObjectType* ObjectType::byName(const std::string& name) {
    auto it = typesByName().find(name);
    return it == typesByName().end() ? nullptr : it->second;
}

const ObjectType Object::type{"Object", nullptr};

void Object::onDraw(Canvas& canvas) {
    if (sprite_) canvas.drawSprite(*sprite_, frame, x, y, angle);
}

void Object::setSprite(const std::string& name) { sprite_ = &runtime().sprite(name); }

bool Object::showing(const char* sprite) const { return sprite_ && sprite_->name == sprite; }

void Object::setTouchArea(double w, double h) {
    area_ = {-w / 2, -h / 2, w / 2, h / 2};
    hasArea_ = true;
}

void Object::hidePicture() {
    // A second call changes nothing: mask_ is set by then, so the null sprite_ does not replace
    // it.
    if (!hasArea_ && !mask_) mask_ = sprite_;
    sprite_ = nullptr;
}

Box Object::bbox() const {
    if (hasArea_ && !mask_) return {x + area_.left, y + area_.top, x + area_.right, y + area_.bottom};
    const Sprite* s = mask_ ? mask_ : sprite_;
    if (!s) return {x, y, x, y};
    return {x - s->originX, y - s->originY, x - s->originX + s->width, y - s->originY + s->height};
}

double Object::distanceTo(const Object& other) const { return boxDistance(bbox(), other.bbox()); }

void Object::destroy() { alive_ = false; }

void Object::setTimer(int index, int steps) {
    timers_.at(index) = steps;
    timerSetAt_.at(index) = runtime_ ? runtime_->stepCount() : 0;
}

}  // namespace platform
