/*
 * Makes the pieces of a match's looks on request and lends them the state they share: one random
 * generator, the lists of shown visuals, the particle systems and the volumes. Pieces defined in
 * files go through createInstance, are checked for their class and are handed over once they have
 * read. Where a piece cannot be made, some calls answer with the null presentation's body and
 * others with null. The camera shake and the music are members with generators of their own, so
 * their draws do not shift those of the looks.
 */
#include "game/presentation/game_presentation.h"

#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/ui/ui_manager.h"
#include "game/presentation/generic_attachment_fx.h"
#include "game/presentation/hud_skill_bar_body.h"
#include "game/presentation/hud_target.h"
#include "game/presentation/generic_elemental_fx.h"
#include "game/presentation/visual_entity_body.h"
#include "game/rules/board_fx.h"
#include "game/presentation/board_fx_reader.h"
#include "game/presentation/lane_looks_body.h"
#include "game/presentation/neutral_looks_body.h"
#include "game/presentation/tower_display_body.h"
#include "game/rules/board_lane.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/elemental_fx.h"
#include "game/rules/match_context.h"
#include "game/rules/neutral_object.h"

#include <tinyxml2.h>

#include <cstring>
#include <string>

namespace {

float volumeAt(const float* volume) { return volume ? *volume : 1.0f; }

constexpr std::string_view kFilePrefix = "file://";

// A fresh look of the file, bound to the presentation and the match and then read; null, with a
// log line and nothing kept, when the file holds no look of the class or does not read.
template <class Look>
std::unique_ptr<Look> readLook(const std::string& path, GamePresentation& presentation, MatchContext& match) {
    // Until the release at the end, made owns the instance, so each early return destroys it. The
    // order matters: the look is created unread, bound, and then loaded, because a look's reading
    // uses the presentation it was bound to; GenericAttachmentFX, for one, makes its bodies then.
    tq::ResourceManager* resources = match.resources;
    if (!resources)
        return nullptr;
    constexpr bool kUnread = true;
    std::unique_ptr<tq::Resource> made(resources->createInstance(path, kUnread, tq::ResourceOwnership::Caller));
    Look* look = tq::resourceCast<Look>(made.get());
    if (!look) {
        tq::logLine("No %s read from %s", std::string(Look::kTypeName).c_str(), path.c_str());
        return nullptr;
    }
    look->bind(presentation, match);
    if (look->loadFromFile(look->getPath(), resources) != tq::ResourceState::Loaded) {
        tq::logLine("%s of %s did not read", std::string(Look::kTypeName).c_str(), path.c_str());
        return nullptr;
    }
    made.release();
    return std::unique_ptr<Look>(look);
}

} // namespace

// The one seed is spread over three generators: with seed 1 the looks draw from 1, the camera
// shake from 2 and the music from 3. The process-wide managers are looked up once, here, so a
// later change of the globals is not followed. The music is given resources_, which must therefore
// stay declared before music_.
GamePresentation::GamePresentation(const GamePresentationDef& definition)
    : screens_(definition.screens), particles_(definition.particles), effectsVolume_(definition.effectsVolume),
      masterVolume_(definition.masterVolume), random_(definition.seed),
      resources_(definition.resources ? definition.resources : tq::ResourceManager::global.load()),
      ui_(definition.ui ? definition.ui : tq::UIManager::global.load()), padLayout_(definition.padLayout),
      cameraShake_(definition.seed + 1),
      music_({.resources = resources_,
              .crossFade = definition.crossFadeMusic,
              .playUi = definition.playUiSound,
              .seed = definition.seed + 2}) {
    if (definition.viewSettings)
        window_ = std::make_unique<MatchViewWindow>(definition.viewSettings, definition.sceneViews);
}

// Without view settings no window_ was made, and the base class's window stands in.
MatchWindow& GamePresentation::window() { return window_ ? *window_ : MatchPresentation::window(); }

std::unique_ptr<SkillBarView> GamePresentation::makeSkillBar(GamePlayer& side) {
    std::unique_ptr<SkillBarView> body =
        SkillBarBody::make(side, {.resources = resources_, .ui = ui_, .padLayout = padLayout_});
    return body ? std::move(body) : nulls_.makeSkillBar(side);
}

std::unique_ptr<TargetMarkerView> GamePresentation::makeTargetMarker(GamePlayer& side) {
    constexpr const char* kPath = "data/ui/InGame/Target/Target.xml";
    // Passing false where readLook passes kUnread asks for an instance already read, as the marker
    // needs no binding first. Without a resource manager made stays null and the fallback below is
    // taken.
    std::unique_ptr<tq::Resource> made(
        resources_ ? resources_->createInstance(kPath, false, tq::ResourceOwnership::Caller) : nullptr);
    if (!tq::resourceCast<HUDTarget>(made.get())) {
        tq::logLine("%s holds no target marker; side %d plays without one", kPath, side.side);
        return nulls_.makeTargetMarker(side);
    }
    // The class was checked above, so the static cast holds, and ownership passes from one pointer
    // to the other with no return between.
    std::unique_ptr<HUDTarget> marker(static_cast<HUDTarget*>(made.release()));
    marker->padLayout = padLayout_;
    return marker;
}

std::unique_ptr<MatchScreens> GamePresentation::makeScreens() {
    return screens_ ? screens_() : nulls_.makeScreens();
}

MatchSounds& GamePresentation::sounds() { return music_; }

ScreenShake& GamePresentation::shake() { return cameraShake_; }

// ---------------------------------------------------------------------------------------------
// Units and the visuals of effects on units and towers

std::unique_ptr<ElementalFX> GamePresentation::makeUnitLook(Elemental& unit, const tinyxml2::XMLElement* gfx) {
    const char* rid = gfx ? gfx->Attribute("rid") : nullptr;
    if (!rid)
        return nullptr;
    if (std::strncmp(rid, kFilePrefix.data(), kFilePrefix.size()) != 0) {
        tq::logLine("Unit %s: its \"gfx\" names no look file", unit.getPath().c_str());
        return nullptr;
    }
    return readLook<GenericElementalFX>(rid + kFilePrefix.size(), *this, unit.context);
}

std::unique_ptr<AttachmentFX> GamePresentation::makeAttachment(const Effect& effect, AttachmentSite site) {
    // An effect may name one visual for units and another for players; an empty path means none
    // for that site and is not logged.
    const std::string& path = site == AttachmentSite::Unit ? effect.attachmentPath : effect.playerAttachmentPath;
    if (path.empty())
        return nullptr;
    return readLook<GenericAttachmentFX>(path, *this, effect.context);
}

// ---------------------------------------------------------------------------------------------
// Visuals

std::unique_ptr<VisualEntity> GamePresentation::makeVisualEntity(tq::Entity& entity) {
    return std::make_unique<VisualEntityBody>(entity, random_, shown_);
}

// Both volumes are read again at each call, so a changed setting counts from the next sound
// started. Volumes of 0.5 and 0.8 give 0.4.
float GamePresentation::effectsGain() const { return volumeAt(effectsVolume_) * volumeAt(masterVolume_); }

// ---------------------------------------------------------------------------------------------
// The board's looks

LookServices GamePresentation::lookServices(MatchContext& match) {
    // Setting looks is what makes a capture flag read its pole, cloth and sound. The world is held
    // by pointer, so the services must not outlive the match.
    return {.tweens = match.tweens, .looks = this, .channel = MatchContext::kMatchChannel, .world = &match.world};
}

float GamePresentation::bannerPhase() {
    // The optional is tested for holding a value, not for the value itself, so a phase drawn as 0
    // is kept and not drawn again.
    if (!bannerPhase_)
        bannerPhase_ = random_.unit();
    return *bannerPhase_;
}

std::unique_ptr<LaneLooks> GamePresentation::makeLaneLooks(BoardLane& lane) {
    if (!lane.board)
        return nulls_.makeLaneLooks(lane);
    return std::make_unique<LaneLooksBody>(lane, *this);
}

std::unique_ptr<TowerDisplay> GamePresentation::makeTowerDisplay(Tower& tower, MatchContext& match) {
    return std::make_unique<TowerDisplayBody>(tower, lookServices(match), shownBoard_);
}

std::unique_ptr<FlagLooks> GamePresentation::makeFlagLooks(CaptureModeFlag& flag) {
    if (!flag.context)
        return nulls_.makeFlagLooks(flag);
    return std::make_unique<NeutralLooksBody>(flag, lookServices(*flag.context), shownBoard_);
}

std::unique_ptr<FlagLooks> GamePresentation::makeGoalLooks(CaptureModeGoal& goal) {
    if (!goal.context)
        return nulls_.makeGoalLooks(goal);
    return std::make_unique<NeutralLooksBody>(goal, lookServices(*goal.context), shownBoard_);
}

std::unique_ptr<BoardFX> GamePresentation::makeBoardFX(Effect& effect,
                                                       std::span<const tinyxml2::XMLElement* const> listed) {
    // The empty test must come before the draw, since a remainder by a size of 0 is undefined.
    if (listed.empty() || !effect.context.resources)
        return nullptr;
    // One of the listed visuals is picked by remainder: with three listed, a draw of 7 picks index
    // 1, the second.
    const tinyxml2::XMLElement* picked = listed[random_.u32() % listed.size()];
    return readBoardFX(*picked, *effect.context.resources, this);
}

