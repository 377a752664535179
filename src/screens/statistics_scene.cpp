/*
 * Shows the player's endings, arrests, deaths and kills, and exchanges kill counts with the
 * server. The endings row reads the saved progress on creation, and the three bars below it copy
 * their sums from it, so it has to be created first. The world-wide total is filled in by a
 * separate object that fetches it and then destroys itself, or by the reply to an upload; both
 * write through setAllKills. The pending request Ids live in the game state, and each reply is
 * checked against them.
 */
#include "screens/statistics_scene.h"

#include <algorithm>

#include "core/buttons.h"
#include "online/kill_counter.h"

namespace screens {

namespace {

using platform::Canvas;

// A row of the screen: its label in the label column.
class StatRow : public core::GameObject {
    DRV_OBJECT(StatRow, core::GameObject)
public:
    explicit StatRow(int label) : label_(label) {}
    void onDraw(Canvas& canvas) override { core::drawColumnLabel(canvas, game().getText(label_), y); }

private:
    int label_;
};

// A progress bar with its count, e.g. 1/6.
class ProgressRow : public StatRow {
    DRV_OBJECT(ProgressRow, StatRow)
public:
    ProgressRow(int label, int maximum) : StatRow(label), maximum(maximum) {}
    void onDraw(Canvas& canvas) override {
        StatRow::onDraw(canvas);
        canvas.setColor(platform::kWhite);
        canvas.drawRect(520, y - 13, 928, y + 13, true);
        // The cast keeps the division from dropping the fraction. The bar fills 404 pixels inside
        // the 2-pixel border: 1 of 6 gives about 67.3, so it ends near x 589.3, and a full bar
        // ends at 926. The maximum must not be 0.
        canvas.drawRect(522, y - 11, 522 + static_cast<double>(pos) / maximum * 404, y + 11, false);
        canvas.setFont("fntAchievementy");
        canvas.setAlign(platform::HAlign::Center, platform::VAlign::Middle);
        // 724 is the middle of the frame, halfway between 520 and 928.
        core::draw_text_outline(canvas, std::to_string(pos) + "/" + std::to_string(maximum), 724, y + 1);
    }
    int maximum;
    int pos = 0;
};

// Reads the file first of all, for itself and the other rows.
class objUspesneKonce : public ProgressRow {
    DRV_OBJECT(objUspesneKonce, ProgressRow)
public:
    objUspesneKonce() : ProgressRow(165, 2) {}
    void onCreate() override {
        // One read serves four rows: this one shows the endings, and the other sums are kept in
        // fields for the copied rows.
        core::Progress p = game().settings.readProgress();
        uspesneKonce = p.uspesneKonce;
        slepeUlicky = p.slepeUlicky;
        zadrzeniPolicii = p.zadrzeni;
        umrtiHrace = p.umrti;
        pos = uspesneKonce;
    }
    int uspesneKonce = 0, slepeUlicky = 0, zadrzeniPolicii = 0, umrtiHrace = 0;
};

// A row that copies its sum from the endings row.
template <int objUspesneKonce::*Sum>
class CopiedRow : public ProgressRow {
public:
    using ProgressRow::ProgressRow;
    // Sum picks the field at compile time. The endings row must already exist and have read the
    // file, as the found pointer is used directly.
    void onCreate() override { pos = runtime().template find<objUspesneKonce>()->*Sum; }
};

// CopiedRow has no DRV_OBJECT of its own, so ProgressRow, the nearest class above it that has one,
// is named as the parent.
#define DRV_COPIED_ROW(Name, Sum, Label, Maximum)                        \
    class Name : public CopiedRow<&objUspesneKonce::Sum> {               \
        DRV_OBJECT(Name, ProgressRow)                                    \
    public:                                                              \
        Name() : CopiedRow(Label, Maximum) {}                            \
    };
DRV_COPIED_ROW(objSlepeUlicky, slepeUlicky, 166, 2)
DRV_COPIED_ROW(objZadrzeniPolicii, zadrzeniPolicii, 167, 6)
DRV_COPIED_ROW(objUmrtiHrace, umrtiHrace, 168, 3)

// A row with a text right-aligned at x 920.
class TextRow : public StatRow {
    DRV_OBJECT(TextRow, StatRow)
public:
    using StatRow::StatRow;
    void onDraw(Canvas& canvas) override {
        StatRow::onDraw(canvas);
        // Only the alignment is set; font and colour stay as they are after the label has been
        // drawn.
        canvas.setAlign(platform::HAlign::Right, platform::VAlign::Middle);
        canvas.drawText(920, y, value());
    }
    virtual std::string value() const = 0;
};

class objTvojeVrazdy : public TextRow {
    DRV_OBJECT(objTvojeVrazdy, TextRow)
public:
    objTvojeVrazdy() : TextRow(169) {}
    // Taken once on creation, so the number does not follow later changes to the state while the
    // row lives.
    void onCreate() override { pos = game().state.tvojeVrazdy; }
    std::string value() const override { return std::to_string(pos); }
    long long pos = 0;
};

class objVsechnyVrazdy : public TextRow {
    DRV_OBJECT(objVsechnyVrazdy, TextRow)
public:
    objVsechnyVrazdy() : TextRow(170) {}
    std::string value() const override { return pos; }
    // Kept as text because it shows either the server's reply as it came or "err"; it is empty
    // until one of them is set.
    std::string pos;
};

void setAllKills(platform::Runtime& rt, const std::string& text) {
    // Without such a row the text is dropped.
    if (auto* row = rt.find<objVsechnyVrazdy>()) row->pos = text;
}

// Downloads the world-wide total once per visit, then goes.
class objVsechnyVrazdyDownload : public core::GameObject {
    DRV_OBJECT(objVsechnyVrazdyDownload, core::GameObject)
public:
    void onCreate() override {
        // Offline no request is sent: the row shows "err" at once, so it must have been created
        // before this object.
        if (!game().services().phone.networkUp()) {
            setAllKills(runtime(), "err");
            destroy();
            return;
        }
        game().state.downloadVrazdy = game().services().http.get(online::killTotalUrl(game().config()));
    }
    void onHttpReply(core::Id request, int status, const std::string& body) override {
        if (request != game().state.downloadVrazdy) return;
        // An unsuccessful status leaves the row's text as it was, while a successful reply that is
        // too long shows "err". Either way the object's work is done and it goes.
        if (online::isAnswer(status)) setAllKills(runtime(), body.size() > online::kMaxTotalLength ? "err" : body);
        destroy();
    }
};

// Sends the kills not yet uploaded, at most as many as the server takes in
// one upload (the rest go with the next press); busy, with a spinner, until
// the reply.
class objBtnUpload : public core::ThreeStateButton {
    DRV_OBJECT(objBtnUpload, core::ThreeStateButton)
public:
    objBtnUpload() : ThreeStateButton("sprUpload", 0) {}
    void onCreate() override {
        ThreeStateButton::onCreate();
        if (!game().services().phone.networkUp()) frame = 2;
    }
    void onStep() override {
        // Counts 0 to 29 and starts again, one spinner picture a step, and stands still when no
        // upload is running.
        if (animace && ++animacei > 29) animacei = 0;
    }
    void onDraw(Canvas& canvas) override {
        Object::onDraw(canvas);
        if (animace) canvas.drawSprite(runtime().sprite("sprLoading"), animacei, x, y);
    }
    void onHttpReply(core::Id request, int status, const std::string& body) override {
        auto& g = game();
        // When no upload is pending the stored Id is empty, and an empty request Id would equal
        // it; the first test rules that out.
        if (request.isNone() || request != g.state.uploadVrazdy) return;
        if (online::isAnswer(status)) {
            g.feedback.messageWithFigure(177, sentKills_);
            // Only the number sent is passed on, not the current count, so kills above the cap are
            // not reported as uploaded. A failed upload skips this, and the next press works from
            // the uncleared count.
            g.settings.clearUploadedKills(sentKills_);
            // The upload's reply carries the new total, so no second download is needed.
            setAllKills(runtime(), body);
            g.state.uploadVrazdy = {};
        } else {
            g.feedback.message(178);
        }
        animace = disabled = 0;
    }
    int animace = 0, disabled = 0, animacei = 0;

protected:
    void act() override {
        // One upload at a time: a second press would replace the pending Id and sentKills_ before
        // the first reply came.
        if (disabled) return;
        frame = 0;
        auto& g = game();
        // With 250 new kills and a cap of 100, for example, this sends 100. With none it still
        // sends a request, for 0.
        sentKills_ = std::min(g.state.noveVrazdy, g.config().uploadCap);
        g.state.uploadVrazdy = g.services().http.get(online::killUploadUrl(g.config(), sentKills_));
        animace = disabled = 1;
    }

private:
    // Holds the number from the press until the reply, so that the message and the clearing use
    // the amount really sent.
    long long sentKills_ = 0;
};

// An info button: the letter "i", and its row's help on release.
class InfoButton : public core::PlainButton {
    DRV_OBJECT(InfoButton, core::PlainButton)
public:
    explicit InfoButton(int message) : PlainButton({"sprInfo"}), message_(message) {}
    void onDraw(Canvas& canvas) override {
        PlainButton::onDraw(canvas);
        canvas.setFont("fntI");
        // The letter takes the button's label colour, so it is asked for on each draw.
        canvas.setColor(labelColor());
        canvas.setAlign(platform::HAlign::Center, platform::VAlign::Middle);
        canvas.drawText(x, y, "i");
    }

protected:
    void act() override {
        game().feedback.message(message_);
        setUp();
    }

private:
    int message_;
};

#define DRV_INFO(Name, Message)                      \
    class Name : public InfoButton {                 \
        DRV_OBJECT(Name, InfoButton)                 \
    public:                                          \
        Name() : InfoButton(Message) {}              \
    };
// The text numbers do not follow the order of the rows: the third row uses 174 and the fourth 173.
DRV_INFO(objInfoUspesneKonce, 171)
DRV_INFO(objInfoSlepeUlicky, 172)
DRV_INFO(objInfoZadrzeniPolicii, 174)
DRV_INFO(objInfoUmrtiHrace, 173)
DRV_INFO(objInfoTvojeVrazdy, 175)
DRV_INFO(objInfoVsechnyVrazdy, 176)

constexpr double kRowY[] = {80, 160, 240, 320, 400, 480};
constexpr double kInfoX = 470;

void setUpStatistics(platform::Runtime& rt) {
    // First, because the next three rows look it up as they are created.
    rt.create<objUspesneKonce>(0, kRowY[0]);
    rt.create<objSlepeUlicky>(0, kRowY[1]);
    rt.create<objZadrzeniPolicii>(0, kRowY[2]);
    rt.create<objUmrtiHrace>(0, kRowY[3]);
    rt.create<objTvojeVrazdy>(0, kRowY[4]);
    rt.create<objVsechnyVrazdy>(0, kRowY[5]);
    // After the total's row, which it may write to during its own creation.
    rt.create<objVsechnyVrazdyDownload>(0, 0);
    // Sits 20 above the last row's line, at y 460.
    rt.create<objBtnUpload>(80, kRowY[5] - 20);
    rt.create<objInfoUspesneKonce>(kInfoX, kRowY[0]);
    rt.create<objInfoSlepeUlicky>(kInfoX, kRowY[1]);
    rt.create<objInfoZadrzeniPolicii>(kInfoX, kRowY[2]);
    rt.create<objInfoUmrtiHrace>(kInfoX, kRowY[3]);
    rt.create<objInfoTvojeVrazdy>(kInfoX, kRowY[4]);
    rt.create<objInfoVsechnyVrazdy>(kInfoX, kRowY[5]);
    rt.create<core::objSipkaZpet>(80, 80);
}

}  // namespace

platform::SceneDef statisticsScene() { return {core::scene::roomStatistiky, false, "bgStatistiky", setUpStatistics}; }

}  // namespace screens
