#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/dialogs.h"
#include "platform/ini_storage.h"
#include "platform/object.h"
#include "platform/services.h"
#include "platform/transcript.h"

namespace platform {

// Everything the runtime and the game need from the platform.
struct PlatformServices {
    Audio& audio;
    Haptics& haptics;
    Http& http;
    UrlOpener& urls;
    Phone& phone;
    Sharing& sharing;
    IniStorage& storage;
    Transcript& transcript;
    Canvas& canvas;
    SpriteLibrary& sprites;
};

struct SceneDef {
    std::string name;
    // Story scenes and the menu keep their state; others are set up afresh
    // on every entry.
    bool keepsState = true;
    std::string background;  // a sprite drawn at (0, 0) behind everything, or empty
    std::function<void(Runtime&)> setup;
    DialogPlace dialogs = DialogPlace::Top;
};

// The 2D game runtime: scenes of objects, the step loop, pointer, Back key,
// timers, game speed, dialogs and drawing.
class Runtime {
public:
    Runtime(PlatformServices services, const std::string& phoneLanguage);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    PlatformServices& services() { return services_; }
    Dialogs& dialogs() { return dialogs_; }
    void* userData() const { return userData_; }
    void setUserData(void* data) { userData_ = data; }

    // Scenes
    // A name registered twice, or an unknown name given to start or goTo,
    // is a fatal mistake.
    void addScene(SceneDef def);
    bool hasScene(const std::string& name) const;
    std::vector<std::string> sceneNames() const;
    void start(const std::string& firstScene);
    // Before the first frame, while the window opens: makes the scene change
    // that the start asked for and tells the canvas which pictures come
    // first, so that they are made meanwhile.
    void prepareFirstFrame();
    void goTo(const std::string& scene);
    const std::string& currentScene() const;
    void restart();
    void quit();
    bool quitting() const { return quitting_; }

    // Objects
    template <class T, class... Args>
    T& create(double x, double y, Args&&... args) {
        auto object = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *object;
        adopt(std::move(object), x, y);
        return ref;
    }
    // Live objects of the current scene and persistent ones, in creation order.
    std::vector<Object*> objects() const;
    std::vector<Object*> instances(const ObjectType& type) const;
    Object* find(const ObjectType& type) const;
    template <class T>
    T* find() const { return static_cast<T*>(find(T::type)); }
    // First visible instance whose type or an ancestor type has this name.
    Object* findVisibleByName(const std::string& name) const;

    // Time
    long stepCount() const { return steps_; }
    int speed() const { return speed_; }
    void setSpeed(int stepsPerSecond);
    int secondsToSteps(double seconds) const;

    // Input, applied at the start of the next step.
    void pressAt(Point p);
    void moveTo(Point p);
    void releasePointer();
    void backDown();
    void backUp();
    Point pointer() const { return pointer_; }
    // While captured, a release goes to this object only.
    void capturePointer(Object& object) { captured_ = &object; }

    // The hotspot finder: a touch held still for a while where nothing
    // answers it, or the hotspot key held down, asks to be shown what can be
    // touched. Asking sends no event to any object.
    void hotspotKeyDown();
    void hotspotKeyUp();
    bool hotspotsAsked() const;
    static constexpr double kHotspotHold = 0.6;  // seconds
    static constexpr double kHotspotSlack = 12;  // pixels the finger may stray while held
    // Drawn over the objects and under the dialogs.
    void setOverlay(std::function<void(Canvas&)> draw) { overlay_ = std::move(draw); }

    void step();
    void draw(Canvas& canvas);

    // A small puff of smoke rising from (x, y), belonging to the current scene.
    void smoke(double x, double y);

    const Sprite& sprite(const std::string& name) { return services_.sprites.get(name); }

private:
    struct Particle {
        double x, y, radius, life;
    };
    struct SceneInstance {
        const SceneDef* def = nullptr;
        std::vector<std::unique_ptr<Object>> objects;
        std::vector<Particle> smoke;
    };
    enum class InputKind { Press, Move, Release, BackDown, BackUp, HotspotKeyDown, HotspotKeyUp };
    // The touch that may become a request for the hotspots.
    struct Hold {
        bool down = false;
        bool spent = true;  // it went down on something, on a dialog, or strayed
        long since = 0;     // the step it went down in
        long entry = -1;    // the scene entry it went down in
        Point at;
    };
    struct Input {
        InputKind kind;
        Point at;
    };

    void adopt(std::unique_ptr<Object> object, double x, double y);
    void enterScene(const std::string& name);
    void applyPendingChange();
    void processInput(const Input& input);
    void followHold(const Input& input);
    bool holdRipe() const;
    void deliverToDialogs(const Input& input);
    DialogArrangement dialogArrangement() const;
    void deliverAnswersAndReplies();
    void runTimers();
    void runSteps();
    void updateSmoke();
    void purgeDead();
    std::vector<Object*> visibleUnderPointer() const;
    void sendLeaves();
    template <class F>
    void walkInOrder(F&& visit) const;
    // Runs `handler` on a snapshot of the live objects (handlers may create
    // or destroy objects). Not re-entrant: only the step phases use it.
    template <class F>
    void forEachLive(F&& handler) {
        snapshot(scratch_);
        for (Object* o : scratch_)
            if (o->alive()) handler(*o);
    }
    void snapshot(std::vector<Object*>& into) const;
    void addPicturesOf(const std::string& scene, std::vector<const Sprite*>& into);
    void expectPictures(Canvas& canvas);
    void expectPicturesOfThisEntry(Canvas& canvas);
    bool backgroundCoversScreen() const;

    PlatformServices services_;
    Dialogs dialogs_;
    void* userData_ = nullptr;
    std::map<std::string, SceneDef> scenes_;
    std::map<std::string, std::unique_ptr<SceneInstance>> kept_;
    std::unique_ptr<SceneInstance> transient_;  // a scene that does not keep its state
    SceneInstance* current_ = nullptr;
    std::vector<std::unique_ptr<Object>> persistent_;
    std::string firstScene_;
    std::string pendingScene_;
    bool pendingRestart_ = false;
    bool quitting_ = false;
    long steps_ = 0;
    long entries_ = 0;         // counts scene entries, restarts included
    long pressedInEntry_ = -1; // the entry in which the touch went down
    long nextSerial_ = 1;
    int speed_ = 30;
    std::deque<Input> input_;
    Point pointer_;
    Object* captured_ = nullptr;
    std::vector<Object*> under_;  // visible objects under the pointer, for leave events
    Hold hold_;
    bool hotspotKey_ = false;
    std::function<void(Canvas&)> overlay_;
    std::vector<Object*> scratch_;  // reused by the step phases and drawing, so a step allocates nothing
    std::vector<PictureRef> drawn_;  // reused by drawing: the pictures of the frame
    long expectedEntry_ = 0;        // the scene entry whose pictures the canvas was told of
};

// Puts the game on a runtime and enters its first scene; returns what to
// keep alive for the run. Each platform's app takes one.
using GameInstaller = std::function<std::shared_ptr<void>(Runtime&)>;

}  // namespace platform
