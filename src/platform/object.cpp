#include "platform/object.h"

#include "platform/canvas.h"
#include "platform/runtime.h"

namespace platform {

const ObjectType Object::type{"Object", nullptr};

void Object::onDraw(Canvas& canvas) {
    if (sprite_) canvas.drawSprite(*sprite_, frame, x, y, angle);
}

void Object::setSprite(const std::string& name) { sprite_ = &runtime().sprite(name); }

void Object::setMask(const std::string& name) { mask_ = &runtime().sprite(name); }

Box Object::bbox() const {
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
