/*
 * Builds the looks of a match nobody sees or hears. Where a caller uses the result straight away,
 * the factory hands out a fresh do-nothing object, so the rules run the same calls as in a shown
 * match. Attachment and board visuals may be absent by contract, so those two return null.
 */
#include "game/rules/match_presentation.h"

#include "game/rules/attachment_fx.h"
#include "game/rules/board_fx.h"
#include "game/rules/stub_elemental_fx.h"

// Never null: MatchWorld::createElemental calls setSkin on a unit's look without testing for one.
std::unique_ptr<ElementalFX> NullPresentation::makeUnitLook(Elemental& /*unit*/, const tinyxml2::XMLElement* /*gfx*/) {
    return std::make_unique<StubElementalFX>();
}

// Null is the agreed answer for no visual, not a failure.
std::unique_ptr<AttachmentFX> NullPresentation::makeAttachment(const Effect& /*effect*/, AttachmentSite /*site*/) {
    return nullptr;
}

std::unique_ptr<BoardFX> NullPresentation::makeBoardFX(Effect& /*effect*/,
                                                       std::span<const tinyxml2::XMLElement* const> /*listed*/) {
    return nullptr;
}

std::unique_ptr<LaneLooks> NullPresentation::makeLaneLooks(BoardLane& /*lane*/) { return std::make_unique<NullLaneLooks>(); }

std::unique_ptr<TowerDisplay> NullPresentation::makeTowerDisplay(Tower& /*tower*/, MatchContext& /*match*/) {
    return std::make_unique<NullTowerDisplay>();
}

std::unique_ptr<FlagLooks> NullPresentation::makeFlagLooks(CaptureModeFlag& /*flag*/) {
    return std::make_unique<NullFlagLooks>();
}

std::unique_ptr<FlagLooks> NullPresentation::makeGoalLooks(CaptureModeGoal& /*goal*/) {
    return std::make_unique<NullFlagLooks>();
}

std::unique_ptr<SkillBarView> NullPresentation::makeSkillBar(GamePlayer& /*side*/) {
    return std::make_unique<NullSkillBar>();
}

std::unique_ptr<MatchScreens> NullPresentation::makeScreens() { return std::make_unique<NullScreens>(); }
