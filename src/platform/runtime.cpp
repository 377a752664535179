#include "platform/runtime.h"

#include <algorithm>
#include <cmath>

#include "platform/fatal.h"

namespace platform {

Runtime::Runtime(PlatformServices services, const std::string& phoneLanguage)
    : services_(services), dialogs_(services.transcript, phoneLanguage, services.canvas) {}

Runtime::~Runtime() = default;

void Runtime::addScene(SceneDef def) {
    std::string name = def.name;
    if (!scenes_.emplace(name, std::move(def)).second) fatal("scene " + name + " is registered twice");
}

bool Runtime::hasScene(const std::string& name) const { return scenes_.count(name) > 0; }

std::vector<std::string> Runtime::sceneNames() const {
    std::vector<std::string> names;
    for (const auto& [name, def] : scenes_) names.push_back(name);
    return names;
}

void Runtime::start(const std::string& firstScene) {
    if (!hasScene(firstScene)) fatal("no scene named " + firstScene);
    firstScene_ = firstScene;
    enterScene(firstScene);
}

void Runtime::goTo(const std::string& scene) {
    if (!hasScene(scene)) fatal("no scene named " + scene);
    pendingScene_ = scene;
    // Its pictures start now rather than when it is first drawn (at launch,
    // before the window's renderer is there).
    std::vector<const Sprite*> wanted;
    addPicturesOf(scene, wanted);
    services_.canvas.expect(wanted);
}

const std::string& Runtime::currentScene() const {
    static const std::string none;
    return current_ ? current_->def->name : none;
}

void Runtime::restart() { pendingRestart_ = true; }

void Runtime::quit() {
    if (quitting_) return;
    quitting_ = true;
    services_.transcript.record("quit", "");
}

void Runtime::adopt(std::unique_ptr<Object> object, double x, double y) {
    object->runtime_ = this;
    object->serial_ = nextSerial_++;
    object->x = x;
    object->y = y;
    Object& ref = *object;
    if (ref.persistent() || !current_)
        persistent_.push_back(std::move(object));
    else
        current_->objects.push_back(std::move(object));
    ref.onCreate();
}

// Both lists are kept in creation order, so a merge gives the order of both.
template <class F>
void Runtime::walkInOrder(F&& visit) const {
    static const std::vector<std::unique_ptr<Object>> none;
    const auto& scene = current_ ? current_->objects : none;
    size_t s = 0, p = 0;
    while (s < scene.size() || p < persistent_.size()) {
        bool fromScene = p == persistent_.size() ||
                         (s < scene.size() && scene[s]->serial() < persistent_[p]->serial());
        Object* o = fromScene ? scene[s++].get() : persistent_[p++].get();
        if (o->alive() && visit(o)) return;
    }
}

void Runtime::snapshot(std::vector<Object*>& into) const {
    into.clear();
    walkInOrder([&](Object* o) {
        into.push_back(o);
        return false;
    });
}

std::vector<Object*> Runtime::objects() const {
    std::vector<Object*> out;
    snapshot(out);
    return out;
}

std::vector<Object*> Runtime::instances(const ObjectType& type) const {
    std::vector<Object*> out;
    for (Object* o : objects())
        if (o->is(type)) out.push_back(o);
    return out;
}

Object* Runtime::find(const ObjectType& type) const {
    Object* found = nullptr;
    walkInOrder([&](Object* o) { return o->is(type) && (found = o); });
    return found;
}

Object* Runtime::findVisibleByName(const std::string& name) const {
    for (Object* o : objects()) {
        if (!o->visible) continue;
        for (const ObjectType* t = &o->objectType(); t; t = t->parent)
            if (name == t->name) return o;
    }
    return nullptr;
}

void Runtime::setSpeed(int stepsPerSecond) {
    if (stepsPerSecond == speed_) return;
    speed_ = stepsPerSecond;
    services_.transcript.record("speed", std::to_string(speed_));
}

int Runtime::secondsToSteps(double seconds) const {
    return static_cast<int>(std::lround(seconds * speed_));
}

void Runtime::pressAt(Point p) { input_.push_back({InputKind::Press, p}); }
void Runtime::moveTo(Point p) { input_.push_back({InputKind::Move, p}); }
void Runtime::releasePointer() { input_.push_back({InputKind::Release, {}}); }
void Runtime::backDown() { input_.push_back({InputKind::BackDown, {}}); }
void Runtime::backUp() { input_.push_back({InputKind::BackUp, {}}); }

void Runtime::enterScene(const std::string& name) {
    auto def = scenes_.find(name);
    ++entries_;
    if (current_ && !current_->def->keepsState) transient_.reset();
    current_ = nullptr;
    captured_ = nullptr;
    under_.clear();
    services_.transcript.record("scene", name);
    if (def->second.keepsState) {
        auto& slot = kept_[name];
        if (slot) {
            current_ = slot.get();
            return;
        }
        slot = std::make_unique<SceneInstance>();
        current_ = slot.get();
    } else {
        transient_ = std::make_unique<SceneInstance>();
        current_ = transient_.get();
    }
    current_->def = &def->second;
    if (def->second.setup) def->second.setup(*this);
}

void Runtime::applyPendingChange() {
    if (pendingRestart_) {
        pendingRestart_ = false;
        pendingScene_.clear();
        services_.transcript.record("restart", "");
        current_ = nullptr;
        captured_ = nullptr;
        under_.clear();
        kept_.clear();
        transient_.reset();
        persistent_.clear();
        setSpeed(30);
        enterScene(firstScene_);
        return;
    }
    if (pendingScene_.empty()) return;
    std::string next;
    next.swap(pendingScene_);
    enterScene(next);
}

std::vector<Object*> Runtime::visibleUnderPointer() const {
    std::vector<Object*> out;
    for (Object* o : objects())
        if (o->visible && o->bbox().contains(pointer_)) out.push_back(o);
    return out;
}

void Runtime::sendLeaves() {
    std::vector<Object*> now = visibleUnderPointer();
    std::vector<Object*> before;
    before.swap(under_);
    under_ = now;
    for (Object* o : before)
        if (o->alive() && std::find(now.begin(), now.end(), o) == now.end()) o->onLeave();
}

void Runtime::deliverToDialogs(const Input& input) {
    if (input.kind == InputKind::Press) dialogs_.press(pointer_);
    if (input.kind == InputKind::Release) dialogs_.release(pointer_);
}

void Runtime::processInput(const Input& input) {
    if (input.kind == InputKind::Press || input.kind == InputKind::Move) pointer_ = input.at;
    if (input.kind == InputKind::BackDown) return forEachLive([](Object& o) { o.onBackPress(); });
    if (input.kind == InputKind::BackUp) return forEachLive([](Object& o) { o.onBackRelease(); });
    if (!dialogs_.empty()) {
        if (input.kind == InputKind::Press) pressedInEntry_ = -1;  // the dialog's touch
        deliverToDialogs(input);
        return;
    }
    switch (input.kind) {
        case InputKind::Move:
            sendLeaves();
            break;
        case InputKind::Press: {
            pressedInEntry_ = entries_;
            sendLeaves();
            for (Object* o : objects())
                if (o->alive() && o->visible) o->onPressAnywhere();
            for (Object* o : visibleUnderPointer())
                if (o->alive()) o->onPress();
            break;
        }
        case InputKind::Release: {
            Object* captured = captured_;
            captured_ = nullptr;
            if (captured) {
                if (captured->alive()) captured->onRelease();
                break;
            }
            // A touch that went down in another scene (or before a restart)
            // ends there: its lift does not act here.
            if (pressedInEntry_ != entries_) break;
            for (Object* o : visibleUnderPointer())
                if (o->alive()) o->onRelease();
            break;
        }
        default:
            break;
    }
}

void Runtime::deliverAnswersAndReplies() {
    for (auto [id, status] : dialogs_.takeAnswers())
        forEachLive([&](Object& o) { o.onDialogAnswer(id, status); });
    for (const HttpReply& reply : services_.http.poll())
        forEachLive([&](Object& o) { o.onHttpReply(reply.id, reply.status, reply.body); });
}

// A timer set during this step starts counting with the next one, so a
// timer of N steps fires N steps after the step that set it.
void Runtime::runTimers() {
    forEachLive([this](Object& o) {
        for (int i = 0; i < Object::kTimerCount; ++i) {
            if (o.timers_[i] <= 0 || o.timerSetAt_[i] == steps_) continue;
            if (--o.timers_[i] == 0 && o.alive()) o.onTimer(i);
        }
    });
}

void Runtime::runSteps() {
    forEachLive([](Object& o) { o.onStep(); });
}

void Runtime::smoke(double x, double y) {
    if (!current_) return;
    for (int i = 0; i < 5; ++i) current_->smoke.push_back({x + (i % 3) * 3.0 - 3, y - i * 3.0, 4.0 + i, 0.9 + i * 0.12});
}

void Runtime::updateSmoke() {
    if (!current_) return;
    auto& puffs = current_->smoke;
    double dt = 1.0 / speed_;
    for (auto& p : puffs) {
        p.y -= 30 * dt;
        p.x += 6 * dt * std::sin(p.y / 9);
        p.radius += 9 * dt;
        p.life -= dt;
    }
    std::erase_if(puffs, [](const Particle& p) { return p.life <= 0; });
}

void Runtime::purgeDead() {
    auto dead = [](const std::unique_ptr<Object>& o) { return !o->alive(); };
    auto forget = [this](Object* o) {
        if (captured_ == o) captured_ = nullptr;
        std::erase(under_, o);
    };
    for (auto* list : {&persistent_, current_ ? &current_->objects : nullptr}) {
        if (!list) continue;
        for (auto& o : *list)
            if (!o->alive()) forget(o.get());
        std::erase_if(*list, dead);
    }
}

void Runtime::step() {
    if (quitting_) return;
    ++steps_;
    std::deque<Input> input;
    input.swap(input_);
    for (const Input& i : input) processInput(i);
    services_.audio.advance(1.0 / speed_);
    if (dialogs_.blockingShown() || quitting_) return;
    deliverAnswersAndReplies();
    runTimers();
    runSteps();
    updateSmoke();
    purgeDead();
    if (quitting_) return;
    applyPendingChange();
    purgeDead();
}

namespace {

void addPicturesShown(const std::vector<std::unique_ptr<Object>>& objects, std::vector<const Sprite*>& into) {
    for (const auto& o : objects)
        if (o->alive() && o->sprite()) into.push_back(o->sprite());
}

}  // namespace

// What a scene shows, as far as known before it is entered: its background
// and, once it has been set up, its objects' pictures.
void Runtime::addPicturesOf(const std::string& scene, std::vector<const Sprite*>& into) {
    const SceneDef& def = scenes_.at(scene);
    if (!def.background.empty()) into.push_back(&sprite(def.background));
    if (auto kept = kept_.find(scene); kept != kept_.end()) addPicturesShown(kept->second->objects, into);
}

// The pictures of the current scene and of the scenes one exit away, for
// the canvas to make ready before they are drawn.
void Runtime::expectPictures(Canvas& canvas) {
    std::vector<const Sprite*> wanted;
    if (!current_->def->background.empty()) wanted.push_back(&sprite(current_->def->background));
    addPicturesShown(current_->objects, wanted);
    addPicturesShown(persistent_, wanted);
    for (const auto& o : current_->objects) {
        const char* to = o->alive() ? o->leadsTo() : nullptr;
        if (!to) continue;
        if (!hasScene(to)) fatal(std::string(o->typeName()) + " leads to no scene named " + to);
        addPicturesOf(to, wanted);
    }
    canvas.expect(wanted);
}

// A background as large as the screen hides whatever is under it.
bool Runtime::backgroundCoversScreen() const {
    if (current_->def->background.empty()) return false;
    const Sprite& bg = services_.sprites.get(current_->def->background);
    return bg.originX == 0 && bg.originY == 0 && bg.width >= kScreenWidth && bg.height >= kScreenHeight;
}

void Runtime::draw(Canvas& canvas) {
    if (current_ && expectedEntry_ != entries_) {
        expectedEntry_ = entries_;
        expectPictures(canvas);
    }
    snapshot(scratch_);
    drawn_.clear();
    if (current_ && !current_->def->background.empty()) drawn_.push_back({&sprite(current_->def->background), 0});
    for (Object* o : scratch_)
        if (o->visible && o->sprite()) drawn_.push_back({o->sprite(), o->frame});
    canvas.beginFrame(drawn_);
    if (!current_ || !backgroundCoversScreen()) {
        canvas.setColor(kBlack);
        canvas.drawRect(0, 0, kScreenWidth, kScreenHeight, false);
    }
    if (current_ && !current_->def->background.empty()) {
        canvas.setColor(kWhite);
        canvas.drawSprite(sprite(current_->def->background), 0, 0, 0);
    }
    std::sort(scratch_.begin(), scratch_.end(), [](Object* a, Object* b) {
        return a->depth != b->depth ? a->depth > b->depth : a->serial() < b->serial();
    });
    for (Object* o : scratch_) {
        if (!o->visible) continue;
        canvas.setColor(kWhite);
        o->onDraw(canvas);
    }
    if (current_) {
        for (const auto& p : current_->smoke) {
            canvas.setColor({210, 210, 205, static_cast<std::uint8_t>(std::clamp(p.life, 0.0, 1.0) * 180)});
            canvas.drawCircle(p.x, p.y, p.radius);
        }
    }
    dialogs_.draw(canvas);
}

}  // namespace platform
