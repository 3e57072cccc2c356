#pragma once

#include "game/presentation/capture_flag.h"
#include "game/presentation/stone_path.h"
#include "game/rules/lane_looks.h"
#include "game/rules/visual_fx.h"

#include <memory>
#include <vector>

namespace tq {
class Entity;
}

class BoardLane;
class GamePresentation;
class MatchContext;

// What a lane shows in a match with looks: its stone path ("data/gfx/stonepath/stonepath.xml",
// laid along the lane, at its start), its banner ("data/gfx/banner/banner.xml", at its middle),
// its stone marker ("data/gfx/stonemarker/stonemarker.xml", or "stonemarkerNight.xml" by night,
// at its start) and its change-of-hands message ("data/gfx/prompt/capmessage.xml"). A piece whose
// file does not load is left out; the lane works all the same. The pieces the board places join
// the world's "General" group and the presentation's board pass, and leave both with the body.
// Game thread, except the making and the loads, which come with the match start on its loader
// task.
class LaneLooksBody : public LaneLooks {
public:
    static constexpr const char* kPathFile = "data/gfx/stonepath/stonepath.xml";
    static constexpr const char* kBannerFile = "data/gfx/banner/banner.xml";
    static constexpr const char* kMarkerFile = "data/gfx/stonemarker/stonemarker.xml";
    static constexpr const char* kNightMarkerFile = "data/gfx/stonemarker/stonemarkerNight.xml";
    static constexpr const char* kMessageFile = "data/gfx/prompt/capmessage.xml";
    // The first lane hides the first stones under its tower, the last lane its last ones.
    static constexpr int32_t kHiddenAtTowers = 3;
    // By night the markers show one of six pictures.
    static constexpr uint32_t kNightPictures = 6;

    LaneLooksBody(BoardLane& lane, GamePresentation& presentation);
    ~LaneLooksBody() override;
    LaneLooksBody(const LaneLooksBody&) = delete;
    LaneLooksBody& operator=(const LaneLooksBody&) = delete;

    void setCapture(float fraction, bool neutral) override;
    void mutePath(bool muted) override;
    void muteFlag(bool muted) override;
    void showSide(int side) override;
    void enterMessage(float x, double until) override;
    void withdrawMessage() override;
    void setMarkerPicture(uint32_t picture) override;
    void loadLooks(bool night) override;
    void tintMarker(const tq::Vector3& hueSatLight) override;
    void place(tq::Transform& pathFrame, tq::Transform& bannerFrame, tq::Transform& stoneFrame,
               tq::WorldArea::VisibilityGroup& general, LanePieces pieces) override;

    // Null when its file did not load.
    StonePath* path() const { return path_.get(); }
    CaptureFlag* banner() const { return banner_.get(); }
    tq::Entity* marker() const { return marker_.get(); }
    CombatPrompt* message() const { return message_.get(); }
    // The marker's picture as its material shows it ("texSelector").
    float markerPicture() const;

private:
    void loadPath();
    void loadBanner();
    void showMarkerPicture();
    // Shows the pieces in the board pass and in "General", taking back those shown before.
    void show(const std::vector<tq::Entity*>& pieces, tq::WorldArea::VisibilityGroup& general);
    void hide();

    BoardLane& lane_;
    GamePresentation& presentation_;
    MatchContext& match_;
    std::unique_ptr<StonePath> path_;
    std::unique_ptr<CaptureFlag> banner_;
    std::unique_ptr<tq::Entity> marker_;
    std::unique_ptr<CombatPrompt> message_;
    uint32_t picture_ = 0;
    bool night_ = false;
    std::vector<tq::Entity*> shown_;
    tq::WorldArea::VisibilityGroup* general_ = nullptr;
};
