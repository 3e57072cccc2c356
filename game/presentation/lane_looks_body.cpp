/*
 * Loads a lane's visible pieces, passes the lane's state on to them and enters them in the world
 * group and the board pass. The constructor makes path and banner, loadLooks later adds marker and
 * message, and place parents the pieces and shows the chosen ones. A piece is kept only once its
 * file has loaded, so the setters skip null ones. `shown_` and `general_` record what was entered
 * where, so that hide can take back exactly that.
 */
#include "game/presentation/lane_looks_body.h"

#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/scene/entity.h"
#include "game/presentation/game_presentation.h"
#include "game/presentation/look_parts.h"
#include "game/rules/board.h"
#include "game/rules/board_lane.h"
#include "game/rules/match_context.h"

#include <algorithm>

namespace {

const tq::NameId kTexSelector = tq::hashString("texSelector");

// The sign picks the end: 3 hides stones at the lane's start, -3 at its end. An uncapturable lane
// other than index 0 counts as the last one.
int32_t hiddenStones(const BoardLane& lane) {
    if (lane.capturable)
        return 0;
    return lane.index == 0 ? LaneLooksBody::kHiddenAtTowers : -LaneLooksBody::kHiddenAtTowers;
}

void moveX(tq::Transform& transform, float x) {
    transform.position.x = x;
    // Writing `position.x` directly does not touch `version`, so it is raised by hand to mark the
    // change.
    ++transform.version;
}

} // namespace

LaneLooksBody::LaneLooksBody(BoardLane& lane, GamePresentation& presentation)
    : lane_(lane), presentation_(presentation), match_(lane.board->context()) {
    loadPath();
    loadBanner();
}

// Runs while the pieces still exist; the members are destroyed only after this body, so the
// pointers in `shown_` are still valid when they are taken out.
LaneLooksBody::~LaneLooksBody() { hide(); }

void LaneLooksBody::loadPath() {
    auto made = std::make_unique<StonePath>();
    made->bind(presentation_.lookServices(match_));
    if (made->loadFromFile(kPathFile, match_.resources) != tq::ResourceState::Loaded)
        return;
    // The board's lanes are counted before any is made: a lane knows whether it is a home lane.
    made->build(lane_.xEnd - lane_.xStart, hiddenStones(lane_));
    moveX(made->transform(), lane_.xStart);
    path_ = std::move(made);
}

void LaneLooksBody::loadBanner() {
    auto made = std::make_unique<CaptureFlag>();
    made->bind(presentation_.lookServices(match_), presentation_.bannerPhase());
    if (made->loadFromFile(kBannerFile, match_.resources) != tq::ResourceState::Loaded)
        return;
    // The middle of the lane: from 10 to 30 the banner stands at 20.
    moveX(made->transform, (lane_.xStart + lane_.xEnd) / 2);
    banner_ = std::move(made);
}

void LaneLooksBody::setCapture(float fraction, bool neutral) {
    if (path_)
        path_->setCapture(fraction, neutral);
}

void LaneLooksBody::mutePath(bool muted) {
    if (path_)
        path_->setMuted(muted);
}

void LaneLooksBody::muteFlag(bool muted) {
    if (banner_)
        banner_->setMuted(muted);
}

void LaneLooksBody::showSide(int side) {
    if (banner_)
        banner_->showSide(side);
}

void LaneLooksBody::enterMessage(float x, double until) {
    if (!message_)
        return;
    message_->x = x;
    message_->enter(until);
}

void LaneLooksBody::withdrawMessage() {
    if (message_)
        message_->withdraw();
}

// The picture is stored even without a marker; loadLooks applies it once the marker is there.
void LaneLooksBody::setMarkerPicture(uint32_t picture) {
    picture_ = picture;
    showMarkerPicture();
}

void LaneLooksBody::showMarkerPicture() {
    // `picture_` keeps the full number and only the shown value wraps: picture 8 shows as 2 by
    // night (8 % 6) and as 8 by day.
    if (marker_)
        setLookProperty(*marker_, kTexSelector, static_cast<float>(night_ ? picture_ % kNightPictures : picture_));
}

float LaneLooksBody::markerPicture() const { return marker_ ? lookProperty(*marker_, kTexSelector) : -1; }

void LaneLooksBody::loadLooks(bool night) {
    // A marker already loaded is kept along with its `night_`, whatever `night` says now, so a
    // pointer to it in `shown_` stays valid. The message, in contrast, is loaded anew on each call
    // and replaces the old one only on success.
    if (!marker_) {
        auto made = std::make_unique<tq::Entity>();
        if (made->loadFromFile(night ? kNightMarkerFile : kMarkerFile, match_.resources) == tq::ResourceState::Loaded) {
            marker_ = std::move(made);
            night_ = night;
        } else {
            tq::logLine("Lane %llu: no stone marker", static_cast<unsigned long long>(lane_.index));
        }
    }
    if (marker_) {
        moveX(marker_->transform(), lane_.xStart);
        showMarkerPicture();
    }
    auto message = std::make_unique<CombatPrompt>();
    message->bindMatch(match_);
    if (message->loadFromFile(kMessageFile, match_.resources) == tq::ResourceState::Loaded)
        message_ = std::move(message);
}

void LaneLooksBody::tintMarker(const tq::Vector3& hueSatLight) {
    if (marker_)
        tintLook(*marker_, hueSatLight);
}

// Parents each loaded piece to its frame whether or not it is to be shown; `pieces` decides only
// if flag and marker are entered. The path is always entered when it exists.
void LaneLooksBody::place(tq::Transform& pathFrame, tq::Transform& bannerFrame, tq::Transform& stoneFrame,
                          tq::WorldArea::VisibilityGroup& general, LanePieces pieces) {
    std::vector<tq::Entity*> placed;
    if (path_) {
        path_->transform().setParent(&pathFrame);
        placed.push_back(path_.get());
    }
    if (banner_) {
        banner_->transform.setParent(&bannerFrame);
        if (pieces.flag) {
            for (tq::Entity* part : {banner_->pole, banner_->banner})
                if (part)
                    placed.push_back(part);
        }
    }
    if (marker_) {
        marker_->transform().setParent(&stoneFrame);
        if (pieces.marker)
            placed.push_back(marker_.get());
    }
    show(placed, general);
}

void LaneLooksBody::show(const std::vector<tq::Entity*>& pieces, tq::WorldArea::VisibilityGroup& general) {
    // Must come before `general_` changes, since the old pieces have to leave the group they
    // joined. It also empties `shown_`, so `pieces` must not refer to that vector.
    hide();
    general_ = &general;
    for (tq::Entity* piece : pieces) {
        general.add(piece);
        presentation_.shownBoard().add(*piece);
    }
    shown_ = pieces;
}

// Does nothing when no piece is shown, so repeated calls are harmless. The group in `general_`
// must live as long as pieces are shown in it.
void LaneLooksBody::hide() {
    for (tq::Entity* piece : shown_) {
        if (general_)
            general_->remove(piece);
        presentation_.shownBoard().remove(*piece);
    }
    shown_.clear();
}
