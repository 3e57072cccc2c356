#include "game/presentation/game_presentation.h"

#include "game/presentation/visual_entity_body.h"
#include "game/rules/attachment_fx.h"
#include "game/rules/board_fx.h"
#include "game/rules/elemental_fx.h"

namespace {

float volumeAt(const float* volume) { return volume ? *volume : 1.0f; }

} // namespace

GamePresentation::GamePresentation(const GamePresentationDef& definition)
    : particles_(definition.particles), effectsVolume_(definition.effectsVolume),
      masterVolume_(definition.masterVolume), random_(definition.seed) {}

std::unique_ptr<ElementalFX> GamePresentation::makeUnitLook(Elemental& unit, const tinyxml2::XMLElement* gfx) {
    return nulls_.makeUnitLook(unit, gfx);
}

std::unique_ptr<AttachmentFX> GamePresentation::makeAttachment(const Effect& effect, AttachmentSite site) {
    return nulls_.makeAttachment(effect, site);
}

std::unique_ptr<BoardFX> GamePresentation::makeBoardFX(Effect& effect,
                                                       std::span<const tinyxml2::XMLElement* const> listed) {
    return nulls_.makeBoardFX(effect, listed);
}

std::unique_ptr<LaneLooks> GamePresentation::makeLaneLooks(BoardLane& lane) { return nulls_.makeLaneLooks(lane); }

std::unique_ptr<TowerDisplay> GamePresentation::makeTowerDisplay(Tower& tower) { return nulls_.makeTowerDisplay(tower); }

std::unique_ptr<FlagLooks> GamePresentation::makeFlagLooks(CaptureModeFlag& flag) { return nulls_.makeFlagLooks(flag); }

std::unique_ptr<SkillBarView> GamePresentation::makeSkillBar(GamePlayer& side) { return nulls_.makeSkillBar(side); }

std::unique_ptr<MatchScreens> GamePresentation::makeScreens() { return nulls_.makeScreens(); }

MatchSounds& GamePresentation::sounds() { return nulls_.sounds(); }

ScreenShake& GamePresentation::shake() { return nulls_.shake(); }

std::unique_ptr<VisualEntity> GamePresentation::makeVisualEntity(tq::Entity& entity) {
    return std::make_unique<VisualEntityBody>(entity, random_, shown_);
}

float GamePresentation::effectsGain() const { return volumeAt(effectsVolume_) * volumeAt(masterVolume_); }
