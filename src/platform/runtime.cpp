/*
 * Runs the game in steps: it owns the scenes' objects, turns queued input into handler calls and
 * draws the result. Input from outside only joins a queue, which step() empties before it runs
 * answers, timers, step handlers and smoke. Handlers may destroy objects or ask for another scene
 * at any time, since a destroyed object stays allocated until purgeDead() and a scene change or
 * restart waits for the end of the step. entries_ counts scene entries; touches, holds and picture
 * loading compare against it to tell whether they belong to the present one.
 */
#include "platform/runtime.h"

#include <algorithm>
#include <cmath>

#include "platform/fatal.h"

namespace platform {

Runtime::Runtime(PlatformServices services, const std::string& phoneLanguage)
    : services_(services),
      dialogs_(services.transcript, phoneLanguage, services.canvas, services.sprites,
               [this] { return dialogArrangement(); }) {}

Runtime::~Runtime() = default;

void Runtime::addScene(SceneDef def) {
    // Copied first, because def is moved from below and the fatal message still needs the name.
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

void Runtime::prepareFirstFrame() {
    // The first scene's setup may already have asked for another scene; entering that one now
    // means the pictures made ready are those of the scene that will be drawn.
    applyPendingChange();
    purgeDead();
    expectPicturesOfThisEntry(services_.canvas);
}

void Runtime::goTo(const std::string& scene) {
    if (!hasScene(scene)) fatal("no scene named " + scene);
    // Only noted here, so the handler that asked finishes in its own scene. A later call in the
    // same step replaces this one.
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

// Everything is in place before onCreate runs, so that handler can use runtime() and create
// further objects. Persistence is read before onCreate too: an object that calls makePersistent()
// only there stays in its scene's list and goes when the scene does. Without a current scene, the
// object joins the persistent list.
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
        // The lower serial goes first, and once one list has run out the other supplies the rest.
        // Scene serials 2 and 5 with persistent serials 1 and 4 are visited as 1, 2, 4, 5.
        bool fromScene = p == persistent_.size() ||
                         (s < scene.size() && scene[s]->serial() < persistent_[p]->serial());
        Object* o = fromScene ? scene[s++].get() : persistent_[p++].get();
        // Objects destroyed but not yet purged are passed over. A visitor that returns true ends
        // the walk.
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
    // The assignment in the condition keeps the object and also yields true, so the walk stops at
    // the oldest match.
    walkInOrder([&](Object* o) { return o->is(type) && (found = o); });
    return found;
}

Object* Runtime::findVisibleByName(const std::string& name) const {
    for (Object* o : objects()) {
        if (!o->visible) continue;
        // Parent types count as well, so the name of a family finds the oldest visible member of
        // it.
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
    // Rounds to the nearest step, halves upwards: 0.25 seconds at speed 30 is 7.5, which gives 8.
    return static_cast<int>(std::lround(seconds * speed_));
}

void Runtime::pressAt(Point p) { input_.push_back({InputKind::Press, p}); }
void Runtime::moveTo(Point p) { input_.push_back({InputKind::Move, p}); }
void Runtime::releasePointer() { input_.push_back({InputKind::Release, {}}); }
void Runtime::backDown() { input_.push_back({InputKind::BackDown, {}}); }
void Runtime::backUp() { input_.push_back({InputKind::BackUp, {}}); }
void Runtime::hotspotKeyDown() { input_.push_back({InputKind::HotspotKeyDown, {}}); }
void Runtime::hotspotKeyUp() { input_.push_back({InputKind::HotspotKeyUp, {}}); }

bool Runtime::hotspotsAsked() const { return dialogs_.empty() && (hotspotKey_ || holdRipe()); }

bool Runtime::holdRipe() const {
    // A hold does not survive a scene change, as the entry it began in no longer matches. Its age
    // is counted in steps, so a game whose steps are held up does not ripen it.
    return hold_.down && !hold_.spent && hold_.entry == entries_ &&
           steps_ - hold_.since >= secondsToSteps(kHotspotHold);
}

// Follows the touch for the hotspot finder before any object hears of it: a
// touch that lands on something that answers belongs to that thing.
void Runtime::followHold(const Input& input) {
    switch (input.kind) {
        case InputKind::Press: {
            // An open dialog takes the touch, so a hold that begins on one is spent from the
            // start.
            bool onSomething = !dialogs_.empty();
            for (Object* o : visibleUnderPointer()) onSomething = onSomething || o->answersTouch();
            hold_ = {true, onSomething, steps_, entries_, pointer_};
            break;
        }
        case InputKind::Move:
            // Straying too far before the hold is ripe spends it until the next press, even if the
            // finger comes back. Once it is ripe, the finger may move freely.
            if (hold_.down && !holdRipe() &&
                std::hypot(pointer_.x - hold_.at.x, pointer_.y - hold_.at.y) > kHotspotSlack)
                hold_.spent = true;
            break;
        case InputKind::Release:
            hold_.down = false;
            break;
        default:
            break;
    }
}

void Runtime::enterScene(const std::string& name) {
    auto def = scenes_.find(name);
    ++entries_;
    // This reads the old scene's definition, so it must come before current_ is cleared. A scene
    // that keeps its state stays in kept_, while any other is freed here with its objects;
    // captured_ and under_ may point to those, hence they are emptied below before any handler
    // runs.
    if (current_ && !current_->def->keepsState) transient_.reset();
    current_ = nullptr;
    captured_ = nullptr;
    under_.clear();
    services_.transcript.record("scene", name);
    if (def->second.keepsState) {
        auto& slot = kept_[name];
        // A kept scene that was entered before is resumed: its objects hear onReturn, and setup
        // does not run a second time.
        if (slot) {
            current_ = slot.get();
            for (const auto& o : current_->objects)
                if (o->alive()) o->onReturn();
            return;
        }
        slot = std::make_unique<SceneInstance>();
        current_ = slot.get();
    } else {
        transient_ = std::make_unique<SceneInstance>();
        current_ = transient_.get();
    }
    // Both current_ and its def are set before setup runs, so objects created there land in this
    // scene and dialogs can already ask for its arrangement.
    current_->def = &def->second;
    if (def->second.setup) def->second.setup(*this);
}

void Runtime::applyPendingChange() {
    // A restart outranks a scene change asked for in the same step, which is dropped.
    if (pendingRestart_) {
        pendingRestart_ = false;
        pendingScene_.clear();
        services_.transcript.record("restart", "");
        dialogs_.dismissAll();
        services_.audio.stopAll();
        // The raw pointers go before the objects they may point to are freed.
        current_ = nullptr;
        captured_ = nullptr;
        under_.clear();
        kept_.clear();
        transient_.reset();
        persistent_.clear();
        // The speed is reset before the first scene is entered, so a speed chosen by its setup
        // stands.
        setSpeed(30);
        enterScene(firstScene_);
        return;
    }
    if (pendingScene_.empty()) return;
    std::string next;
    // The request is emptied before the scene is entered. If setup or onReturn calls goTo, that
    // new request is kept and carried out at the end of the next step.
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
    // The new list is stored before any handler runs. If the pointer was over A and B and is now
    // over B and C, only A hears onLeave.
    under_ = now;
    for (Object* o : before)
        if (o->alive() && std::find(now.begin(), now.end(), o) == now.end()) o->onLeave();
}

void Runtime::deliverToDialogs(const Input& input) {
    if (input.kind == InputKind::Press) dialogs_.press(pointer_);
    if (input.kind == InputKind::Move) dialogs_.move(pointer_);
    if (input.kind == InputKind::Release) dialogs_.release(pointer_);
}

// The current scene's edge, clear of every visible object that asks for room.
DialogArrangement Runtime::dialogArrangement() const {
    DialogArrangement where;
    if (current_) where.place = current_->def->dialogs;
    Box& clear = where.keepClear;
    walkInOrder([&](Object* o) {
        Box b = o->visible ? o->keptClearOfDialogs() : Box{};
        // An empty box must not be merged, or its corners would stretch the area to cover a place
        // nobody asked for.
        if (b.empty()) return false;
        // Grows to the smallest box around both: (0, 0, 10, 10) and (20, 5, 30, 40) give (0, 0,
        // 30, 40), the gap between them included.
        clear = clear.empty() ? b
                              : Box{std::min(clear.left, b.left), std::min(clear.top, b.top),
                                    std::max(clear.right, b.right), std::max(clear.bottom, b.bottom)};
        return false;
    });
    return where;
}

void Runtime::processInput(const Input& input) {
    // A release carries no position, so it acts where the last press or move was. This must come
    // before followHold(), which reads pointer_.
    if (input.kind == InputKind::Press || input.kind == InputKind::Move) pointer_ = input.at;
    followHold(input);
    if (input.kind == InputKind::HotspotKeyDown || input.kind == InputKind::HotspotKeyUp) {
        hotspotKey_ = input.kind == InputKind::HotspotKeyDown;
        return;
    }
    // Back goes to all live objects even while a dialog is open, since this comes before the
    // dialog check.
    if (input.kind == InputKind::BackDown) return forEachLive([](Object& o) { o.onBackPress(); });
    if (input.kind == InputKind::BackUp) return forEachLive([](Object& o) { o.onBackRelease(); });
    if (!dialogs_.empty()) {
        // If this touch closes the dialog, its release would otherwise reach the objects behind
        // it; -1 matches no entry, so the release is ignored there.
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
            // A touch can land far from the last one with no move between, so leaves are worked
            // out on a press as well.
            sendLeaves();
            for (Object* o : objects())
                if (o->alive() && o->visible) o->onPressAnywhere();
            // The list is made anew because the handlers above may have moved, hidden or created
            // objects. Each one is checked for life again, as an earlier onPress may have
            // destroyed it.
            for (Object* o : visibleUnderPointer())
                if (o->alive()) o->onPress();
            break;
        }
        case InputKind::Release: {
            Object* captured = captured_;
            captured_ = nullptr;
            // The object that captured the pointer gets the release wherever the pointer is, and
            // nothing else does. If it was destroyed meanwhile, the release is lost.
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
    // Every live object hears each answer and reply, and has to compare the id to know its own.
    for (const auto& answer : dialogs_.takeAnswers())
        forEachLive([&](Object& o) { o.onDialogAnswer(answer.first, answer.second); });
    for (const HttpReply& reply : services_.http.poll())
        forEachLive([&](Object& o) { o.onHttpReply(reply.id, reply.status, reply.body); });
}

// A timer set during this step starts counting with the next one, so a
// timer of N steps fires N steps after the step that set it.
void Runtime::runTimers() {
    forEachLive([this](Object& o) {
        for (int i = 0; i < Object::kTimerCount; ++i) {
            if (o.timers_[i] <= 0 || o.timerSetAt_[i] == steps_) continue;
            // The count is already 0 when onTimer runs, so the handler may set the same timer
            // again; its stamp then holds it back until the next step. A timer set to 2 in step 10
            // goes to 1 in step 11 and fires in step 12.
            if (--o.timers_[i] == 0 && o.alive()) o.onTimer(i);
        }
    });
}

void Runtime::runSteps() {
    forEachLive([](Object& o) { o.onStep(); });
}

// Smoke as from a cigar: a thin wisp at its source that rises, slows,
// widens, sways in a slow travelling wave and fades. Each puff is one soft
// particle, so a puff every step makes a continuous plume.
namespace {
constexpr double kSmokeLife = 1.9;      // seconds
constexpr double kSmokeRise = 40;       // pixels a second at the source...
constexpr double kSmokeSlowing = 0.45;  // ...of which this share is lost by the end
constexpr double kSmokeSpread = 6.5;    // growth of the radius, pixels a second
constexpr double kSmokeSway = 3;        // sideways drift at the source, pixels a second...
constexpr double kSmokeSwayGrowth = 16; // ...and its growth with each second of age
constexpr double kSmokeWave = 13;       // pixels of height per radian of the wave
constexpr double kSmokeWaveSpeed = 2.1; // radians a second
constexpr double kSmokeAlpha = 80;      // of a fresh particle; it fades with the square of its life left
}  // namespace

void Runtime::smoke(double x, double y) {
    // Puffs belong to the scene, so they leave the screen with it and there is nowhere to put one
    // without a scene.
    if (!current_) return;
    current_->smoke.push_back({x, y, 1.5, kSmokeLife});
}

void Runtime::updateSmoke() {
    if (!current_) return;
    auto& puffs = current_->smoke;
    // Motion is scaled by the length of a step, so a plume looks alike at any speed setting.
    double dt = 1.0 / speed_;
    double now = static_cast<double>(steps_) * dt;
    for (auto& p : puffs) {
        double age = kSmokeLife - p.life;
        // The rise falls from 40 pixels a second when fresh to 22 at the end of life. At speed 30,
        // the first step lifts a puff by about 1.3 pixels.
        p.y -= kSmokeRise * (1 - kSmokeSlowing * age / kSmokeLife) * dt;
        // The phase depends on height as well as time, so puffs at different heights lean
        // different ways and the plume bends. The sway's strength grows from 3 to about 33 pixels
        // a second.
        p.x += (kSmokeSway + kSmokeSwayGrowth * age) * std::sin(p.y / kSmokeWave + now * kSmokeWaveSpeed) * dt;
        p.radius += kSmokeSpread * dt;
        p.life -= dt;
    }
    std::erase_if(puffs, [](const Particle& p) { return p.life <= 0; });
}

void Runtime::purgeDead() {
    auto dead = [](const std::unique_ptr<Object>& o) { return !o->alive(); };
    auto forget = [this](Object* o) {
        // captured_ and under_ hold plain pointers, so both must forget an object before its list
        // frees it.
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
    // The queue is taken whole, so input added while handlers run waits for the next step.
    input.swap(input_);
    for (const Input& i : input) processInput(i);
    services_.audio.advance(1.0 / speed_);
    // A blocking dialog freezes the game but not its input or sound: timers, replies, smoke and
    // scene changes all wait until it is gone. steps_ has still gone up.
    if (dialogs_.blockingShown() || quitting_) return;
    deliverAnswersAndReplies();
    runTimers();
    runSteps();
    updateSmoke();
    // Purged before the change, because a scene that keeps its state is out of reach once another
    // is current, and its dead would stay in it.
    purgeDead();
    if (quitting_) return;
    applyPendingChange();
    // Removes what setup or onReturn destroyed in the scene just entered.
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
        // Checked as soon as the scene's pictures are gathered, so a wrong name shows up without
        // the player having to take that exit.
        if (!hasScene(to)) fatal(std::string(o->typeName()) + " leads to no scene named " + to);
        addPicturesOf(to, wanted);
    }
    canvas.expect(wanted);
}

// A background as large as the screen hides whatever is under it.
bool Runtime::backgroundCoversScreen() const {
    if (current_->def->background.empty()) return false;
    const Sprite& bg = services_.sprites.get(current_->def->background);
    // The background is drawn at 0, 0, so an origin other than zero would shift it and leave a
    // strip of the screen bare.
    return bg.originX == 0 && bg.originY == 0 && bg.width >= kScreenWidth && bg.height >= kScreenHeight;
}

// Once for each entry into a scene.
void Runtime::expectPicturesOfThisEntry(Canvas& canvas) {
    if (!current_ || expectedEntry_ == entries_) return;
    expectedEntry_ = entries_;
    expectPictures(canvas);
}

void Runtime::draw(Canvas& canvas) {
    expectPicturesOfThisEntry(canvas);
    snapshot(scratch_);
    drawn_.clear();
    if (current_ && !current_->def->background.empty()) drawn_.push_back({&sprite(current_->def->background), 0});
    for (Object* o : scratch_)
        if (o->visible && o->sprite()) drawn_.push_back({o->sprite(), o->frame});
    // The canvas is told of these sprites before the first drawing call. The list is in creation
    // order, not drawing order, and holds only each object's own sprite, not what else its onDraw
    // may draw.
    canvas.beginFrame(drawn_);
    if (!current_ || !backgroundCoversScreen()) {
        canvas.setColor(kBlack);
        canvas.drawRect(0, 0, kScreenWidth, kScreenHeight, false);
    }
    if (current_ && !current_->def->background.empty()) {
        canvas.setColor(kWhite);
        canvas.drawSprite(sprite(current_->def->background), 0, 0, 0);
    }
    // Larger depths come first, and the older object first within one depth. As serials differ,
    // the order is the same in each frame although std::sort is not stable.
    std::sort(scratch_.begin(), scratch_.end(), [](Object* a, Object* b) {
        return a->depth != b->depth ? a->depth > b->depth : a->serial() < b->serial();
    });
    for (Object* o : scratch_) {
        if (!o->visible) continue;
        // Set again for each object, so a colour left by one onDraw does not tint the next.
        canvas.setColor(kWhite);
        o->onDraw(canvas);
    }
    if (current_) {
        for (const auto& p : current_->smoke) {
            double fade = std::clamp(p.life / kSmokeLife, 0.0, 1.0);
            // With half its life left, a puff has a quarter of the full alpha: 80 * 0.5 * 0.5 =
            // 20.
            canvas.setColor({222, 224, 228, static_cast<std::uint8_t>(kSmokeAlpha * fade * fade)});
            canvas.drawCircle(p.x, p.y, p.radius);
        }
    }
    // Drawn over the scene and its smoke but under the dialogs, which come last.
    if (overlay_) {
        canvas.setColor(kWhite);
        overlay_(canvas);
    }
    dialogs_.draw(canvas);
}

}  // namespace platform
