/*
 * Turns lines of text into pointer, key, dialog and network events on the game's runtime, and
 * steps the runtime so that the game reacts to them. Execute splits a line into words and picks
 * the command; a command that fails leaves its reason in error_ and returns false, which ends the
 * script. Input commands such as tap and drag step the game themselves, while press, move and
 * release leave that to the script. Included files run through the same execute, so they share the
 * game, the error and the current folder.
 */
#include "platform/headless/script_driver.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

namespace platform {

namespace {

// Splits at white space with no quoting, so an object name with a space in it cannot be given as
// one word.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

bool parseNumber(const std::string& text, double& value) {
    try {
        size_t used = 0;
        value = std::stod(text, &used);
        // The whole word must be a number: in "12px" only 2 of 4 characters are used, so it is
        // refused.
        return used == text.size();
    } catch (...) {
        return false;
    }
}

// Default stream format: six significant digits and no trailing zeros, so 12.0 gives "12" and
// 123.4567 gives "123.457".
std::string formatCoordinate(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// Draws nothing and keeps the texts with where they go, measured as the real
// canvas measures them, so that layouts come out as on the screen.
class TextCanvas final : public Canvas {
public:
    explicit TextCanvas(Canvas& metrics) : metrics_(metrics) {}
    void drawText(double x, double y, std::string_view text) override { keep(x, y, text); }
    // Kept whole at its starting point, with no line breaks worked out.
    void drawTextWrapped(double x, double y, std::string_view text, double, double) override { keep(x, y, text); }
    void drawSprite(const Sprite&, int, double, double, double, double) override {}
    void drawShadow(const Sprite&, int, double, double, double) override {}
    void drawSpriteSliced(const Sprite&, int, const Box&, double) override {}
    void drawLine(double, double, double, double, double) override {}
    void drawRect(double, double, double, double, bool) override {}
    void drawCircle(double, double, double) override {}
    double textWidth(const std::string& font, std::string_view text) override {
        return metrics_.textWidth(font, text);
    }
    double lineHeight(const std::string& font) override { return metrics_.lineHeight(font); }

    // "TEXT"@X,Y for each text, in drawing order.
    std::string listing() const {
        std::string out;
        for (const Kept& k : kept_)
            out += (out.empty() ? "" : " ") + jsonString(k.text) + "@" + formatCoordinate(k.x) + "," +
                   formatCoordinate(k.y);
        return out;
    }

private:
    struct Kept {
        std::string text;
        double x, y;
    };
    // An outlined text is drawn nine times a pixel apart: kept once, where
    // its last copy goes.
    void keep(double x, double y, std::string_view text) {
        if (text.empty()) return;
        // One new copy can replace several: with copies at 9,9 and 11,9, which are too far apart
        // to replace each other, one at 10,10 removes both. Only the latest entries are looked at,
        // so the same text drawn again after a different one is kept twice.
        while (!kept_.empty() && kept_.back().text == text && std::abs(kept_.back().x - x) <= 1 &&
               std::abs(kept_.back().y - y) <= 1)
            kept_.pop_back();
        kept_.push_back({std::string(text), x, y});
    }

    Canvas& metrics_;
    std::vector<Kept> kept_;
};

// Includes deeper than this are a loop.
constexpr int kMostNestedIncludes = 16;

}  // namespace

// Returns false so that a command can set the reason and give up in one statement.
bool ScriptDriver::fail(std::string what) {
    error_ = std::move(what);
    return false;
}

// Gives the centre of the object's box: sides at 10 and 30 give 20. On failure the point is left
// as it was.
bool ScriptDriver::resolve(const std::string& name, Point& at) {
    Object* o = platform_.runtime().findVisibleByName(name);
    if (!o) return fail("no such object: " + name);
    Box b = o->bbox();
    at = {(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    return true;
}

// "X Y" or "NAME" starting at args[from].
bool ScriptDriver::target(const std::vector<std::string>& args, size_t from, Point& at) {
    // The word count decides the form: two words must both be numbers, and a single word is taken
    // as a name even if it looks like a number.
    if (args.size() == from + 2 && parseNumber(args[from], at.x) && parseNumber(args[from + 1], at.y)) return true;
    if (args.size() == from + 1) return resolve(args[from], at);
    return fail("expected X Y or NAME: " + args[0]);
}

// Quitting is checked before each step, so a game that ends during a long count is not stepped
// again.
void ScriptDriver::steps(long n) {
    for (long i = 0; i < n && !finished(); ++i) platform_.runtime().step();
}

// Leaves the pointer down and runs no step; the script must step and release it.
bool ScriptDriver::press(const std::vector<std::string>& args) {
    Point at;
    if (!target(args, 1, at)) return false;
    platform_.runtime().moveTo(at);
    platform_.runtime().pressAt(at);
    return true;
}

bool ScriptDriver::tap(const std::vector<std::string>& args) {
    bool byName = args.size() == 2;
    // Only a tap by name is refused while a dialog is open; one by coordinates still goes through.
    if (byName && !platform_.runtime().dialogs().empty()) return fail("a dialog is open: " + args[1]);
    if (!press(args)) return false;
    // The press gets a step of its own before the release. Without it both would fall between two
    // steps and the game would never run with the pointer down.
    steps(1);
    platform_.runtime().releasePointer();
    steps(1);
    return true;
}

bool ScriptDriver::drag(const std::vector<std::string>& args) {
    if (args.size() < 3) return fail("expected drag KIND X Y or drag KIND NAME");
    if (!platform_.runtime().dialogs().empty()) return fail("a dialog is open: drag " + args[1]);
    Point from, to;
    // Both ends are found before the pointer is touched, so a wrong name cannot leave it pressed
    // halfway through a drag.
    if (!resolve(args[1], from) || !target(args, 2, to)) return false;
    Runtime& rt = platform_.runtime();
    rt.moveTo(from);
    rt.pressAt(from);
    // Press, move and release each get a step, so the game runs once in each state.
    steps(1);
    rt.moveTo(to);
    steps(1);
    rt.releasePointer();
    steps(1);
    return true;
}

bool ScriptDriver::answer(const std::vector<std::string>& args) {
    if (args.size() != 2) return fail("expected answer yes, no or ok");
    DialogStatus status;
    if (args[1] == "yes") status = DialogStatus::Yes;
    else if (args[1] == "no") status = DialogStatus::No;
    else if (args[1] == "ok") status = DialogStatus::Ok;
    else return fail("expected answer yes, no or ok");
    // Answers the topmost dialog only, so stacked dialogs need one answer command each.
    if (!platform_.runtime().dialogs().answerTop(status)) return fail("no dialog to answer " + args[1]);
    steps(1);
    return true;
}

bool ScriptDriver::httpReply(const std::string& line, const std::vector<std::string>& args) {
    if (args.size() < 2) return fail("expected http-reply STATUS BODY");
    double status = 0;
    if (!parseNumber(args[1], status)) return fail("bad status: " + args[1]);
    // Null when requests go out to a real server, as there is then nothing to hold back.
    HeldHttp* held = platform_.heldHttp();
    if (!held) return fail("http-reply needs held requests (no --server)");
    // The body is the rest of the line after the status, as written.
    size_t statusEnd = line.find(' ', line.find_first_not_of(' ', std::string("http-reply").size()));
    // In "http-reply 200 a  b" the status starts at 11 and the space after it is at 14, so the
    // body is "a  b". It is cut from the line because joining the words again would lose the
    // double space. With nothing after the status the body is empty.
    std::string body = statusEnd == std::string::npos ? "" : line.substr(statusEnd + 1);
    if (!held->replyOldest(static_cast<int>(status), body)) return fail("no pending request");
    steps(1);
    return true;
}

bool ScriptDriver::waitHttp() {
    if (platform_.heldHttp()) return fail("wait-http needs --server");
    // Real time, not game time, because the replies come from a real server. The number of steps
    // run here therefore varies from run to run. When the ten seconds are up, the script goes on
    // without an error.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!platform_.http().idle() && std::chrono::steady_clock::now() < deadline && !finished()) {
        steps(1);
        // A short pause between steps keeps the loop from spinning while the network works.
        if (!platform_.http().idle()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    steps(1);
    return true;
}

bool ScriptDriver::include(const std::vector<std::string>& args) {
    if (args.size() != 2) return fail("expected include FILE");
    // Sixteen levels may be open at once and the next is refused, which ends a file that includes
    // itself.
    if (includeDepth_ == kMostNestedIncludes) return fail("includes nested too deep: " + args[1]);
    std::filesystem::path file = folder_ / args[1];
    std::ifstream in(file);
    // Opening a directory as a stream can succeed on some systems, so the file type is checked
    // too.
    if (!std::filesystem::is_regular_file(file) || !in) return fail("cannot read included script " + file.string());
    std::filesystem::path outer = folder_;
    // Includes inside this file are relative to its own folder. The outer folder is put back
    // afterwards, whether or not a command failed.
    folder_ = file.parent_path();
    ++includeDepth_;
    std::string line;
    int number = 0;
    bool ok = true;
    while (ok && !finished() && std::getline(in, line)) {
        ++number;
        ok = execute(line);
    }
    --includeDepth_;
    folder_ = outer;
    // Each level adds its place in front, so a failure two files deep reads "outer:3: inner:7:
    // unknown command: x".
    if (!ok) error_ = file.string() + ":" + std::to_string(number) + ": " + error_;
    return ok;
}

// Reports the same centre point that press and tap aim at for this name.
bool ScriptDriver::where(const std::vector<std::string>& args) {
    Point at;
    if (args.size() != 2) return fail("expected where NAME");
    if (!resolve(args[1], at)) return false;
    platform_.record("where", args[1] + " " + formatCoordinate(at.x) + " " + formatCoordinate(at.y));
    return true;
}

bool ScriptDriver::hotspotKey(const std::vector<std::string>& args) {
    if (args.size() != 2 || (args[1] != "down" && args[1] != "up")) return fail("expected hotspot-key down or up");
    if (args[1] == "down") platform_.runtime().hotspotKeyDown();
    else platform_.runtime().hotspotKeyUp();
    steps(1);
    return true;
}

void ScriptDriver::printTexts() {
    // The real canvas only lends its text measurements; the drawing goes to the text canvas, so
    // the off-screen picture is not changed.
    TextCanvas canvas(platform_.runtime().services().canvas);
    platform_.runtime().draw(canvas);
    platform_.record("texts", canvas.listing());
}

void ScriptDriver::printObjects() {
    std::string out;
    for (Object* o : platform_.runtime().objects()) {
        if (!o->visible) continue;
        if (!out.empty()) out += ' ';
        // This is the object's own position, which need not be the box centre that the where
        // command reports.
        out += std::string(o->typeName()) + "@" + formatCoordinate(o->x) + "," + formatCoordinate(o->y);
    }
    platform_.record("objects", out);
}

bool ScriptDriver::execute(const std::string& rawLine) {
    // A blank line has no first character to find, so the position is capped at the line's length;
    // substr would throw beyond it.
    std::string trimmed = rawLine.substr(std::min(rawLine.find_first_not_of(" \t"), rawLine.size()));
    // A reply body may hold '#', so only other commands take comments.
    std::string line = trimmed.rfind("http-reply", 0) == 0 ? trimmed : trimmed.substr(0, trimmed.find('#'));
    std::vector<std::string> args = words(line);
    // Blank and comment-only lines count as done.
    if (args.empty()) return true;
    const std::string& cmd = args[0];
    Runtime& rt = platform_.runtime();
    if (cmd == "step") {
        double n = 1;
        if (args.size() > 2 || (args.size() == 2 && (!parseNumber(args[1], n) || n < 0))) return fail("bad step count");
        // A fraction is dropped: "step 2.9" runs two steps. A bare "step" runs one.
        steps(static_cast<long>(n));
        return true;
    }
    if (cmd == "press") return press(args);
    if (cmd == "move") {
        Point at;
        if (!target(args, 1, at)) return false;
        rt.moveTo(at);
        return true;
    }
    // Here and in the similar tests below, a wrong number of words matches nothing and ends as an
    // unknown command.
    if (cmd == "release" && args.size() == 1) {
        rt.releasePointer();
        return true;
    }
    if (cmd == "tap") return tap(args);
    if (cmd == "drag") return drag(args);
    if (cmd == "back" && args.size() == 1) {
        // Down and up both happen before the step, unlike a tap, which steps in between.
        rt.backDown();
        rt.backUp();
        steps(1);
        return true;
    }
    if (cmd == "answer") return answer(args);
    if (cmd == "network" && args.size() == 2 && (args[1] == "on" || args[1] == "off")) {
        platform_.phone().setNetwork(args[1] == "on");
        return true;
    }
    if (cmd == "http-reply") return httpReply(line, args);
    if (cmd == "wait-http" && args.size() == 1) return waitHttp();
    if (cmd == "sharing-status" && args.size() == 2) {
        platform_.sharing().setStatus(args[1]);
        return true;
    }
    if (cmd == "state" && args.size() == 1) {
        platform_.record("state", state_());
        return true;
    }
    if (cmd == "objects" && args.size() == 1) {
        printObjects();
        return true;
    }
    if (cmd == "texts" && args.size() == 1) {
        printTexts();
        return true;
    }
    if (cmd == "where") return where(args);
    if (cmd == "include") return include(args);
    if (cmd == "hotspot-key") return hotspotKey(args);
    if (cmd == "screenshot" && args.size() == 2) {
        if (!platform_.screenshot(args[1])) return fail("cannot write " + args[1]);
        return true;
    }
    return fail("unknown command: " + line);
}

// Stops at the first failing command. Its reason is in error() without a line number for this
// script, as only include adds those.
int ScriptDriver::run(std::istream& script) {
    std::string line;
    while (!finished() && std::getline(script, line)) {
        if (!execute(line)) return 2;
    }
    return 0;
}

}  // namespace platform
