#pragma once

#include "game/rules/attachment_fx.h"
#include "game/rules/flag_looks.h"
#include "game/rules/lane_looks.h"
#include "game/rules/match_screens.h"
#include "game/rules/match_sounds.h"
#include "game/rules/match_window.h"
#include "game/rules/screen_shake.h"
#include "game/rules/skill_bar_view.h"
#include "game/rules/target_marker_view.h"
#include "game/rules/tower_display.h"
#include "game/rules/visual_looks.h"

#include <memory>
#include <span>

namespace tinyxml2 {
class XMLElement;
}

class BoardFX;
class BoardLane;
class CaptureModeFlag;
class CaptureModeGoal;
class Effect;
class Elemental;
class ElementalFX;
class GamePlayer;
class MatchContext;
class Tower;

// The one door through which a match gets everything seen and heard of it. The match asks it when
// it makes a unit, an effect, a lane (every time the board is built), a tower, a capture flag, a
// player's bar for a match, and its screens, and plays its music and shakes its camera through it;
// nothing else fills a look. Looks play what the rules tell them, to the rules' times, and draw
// from generators of their own: the match plays alike whichever presentation it has.
//
// The application installs the real presentation in the match's environment; the harness and the
// headless tests keep NullPresentation. Game thread, except what the match start makes on its loader
// task (the players' bars, the board's lanes, the towers, the effects its skills read).
class MatchPresentation {
public:
    virtual ~MatchPresentation() = default;

    // The look of a unit reading its definition, from the definition's "gfx" element (null
    // without one).
    virtual std::unique_ptr<ElementalFX> makeUnitLook(Elemental& unit, const tinyxml2::XMLElement* gfx) = 0;
    // The visual an effect shows on each unit or tower it lands on (its attachment paths); null for
    // none.
    virtual std::unique_ptr<AttachmentFX> makeAttachment(const Effect& effect, AttachmentSite site) = 0;
    // An effect's own visual on the board, one of the "boardFX" references its definition lists,
    // read while the effect reads its definition; null for none.
    virtual std::unique_ptr<BoardFX> makeBoardFX(Effect& effect, std::span<const tinyxml2::XMLElement* const> listed) = 0;
    virtual std::unique_ptr<LaneLooks> makeLaneLooks(BoardLane& lane) = 0;
    // The display of a tower a side of the match takes.
    virtual std::unique_ptr<TowerDisplay> makeTowerDisplay(Tower& tower, MatchContext& match) = 0;
    virtual std::unique_ptr<FlagLooks> makeFlagLooks(CaptureModeFlag& flag) = 0;
    // A capture-mode goal's looks, which only show it standing at its tower.
    virtual std::unique_ptr<FlagLooks> makeGoalLooks(CaptureModeGoal& goal) = 0;
    // The side's skill bar on the HUD, for the match starting.
    virtual std::unique_ptr<SkillBarView> makeSkillBar(GamePlayer& side) = 0;
    // The side's target marker, made once for the side and kept from match to match; one that
    // shows nothing unless the presentation draws markers.
    virtual std::unique_ptr<TargetMarkerView> makeTargetMarker(GamePlayer& /*side*/) {
        return std::make_unique<NullTargetMarker>();
    }
    virtual std::unique_ptr<MatchScreens> makeScreens() = 0;
    virtual MatchSounds& sounds() = 0;
    virtual ScreenShake& shake() = 0;
    // What the match's visuals are shown with; null for a match without looks.
    virtual VisualLooks* visualLooks() = 0;
    // The window the match is shown in; none by default.
    virtual MatchWindow& window() { return noWindow_; }

private:
    NullWindow noWindow_;
};

// A headless match's presentation: the null bodies above, a stub look for every unit (which keeps
// what it is told, for tests to read), no attachment or board visuals, and visuals without looks.
class NullPresentation : public MatchPresentation {
public:
    std::unique_ptr<ElementalFX> makeUnitLook(Elemental& unit, const tinyxml2::XMLElement* gfx) override;
    std::unique_ptr<AttachmentFX> makeAttachment(const Effect& effect, AttachmentSite site) override;
    std::unique_ptr<BoardFX> makeBoardFX(Effect& effect, std::span<const tinyxml2::XMLElement* const> listed) override;
    std::unique_ptr<LaneLooks> makeLaneLooks(BoardLane& lane) override;
    std::unique_ptr<TowerDisplay> makeTowerDisplay(Tower& tower, MatchContext& match) override;
    std::unique_ptr<FlagLooks> makeFlagLooks(CaptureModeFlag& flag) override;
    std::unique_ptr<FlagLooks> makeGoalLooks(CaptureModeGoal& goal) override;
    std::unique_ptr<SkillBarView> makeSkillBar(GamePlayer& side) override;
    std::unique_ptr<MatchScreens> makeScreens() override;
    MatchSounds& sounds() override { return sounds_; }
    ScreenShake& shake() override { return shake_; }
    VisualLooks* visualLooks() override { return nullptr; }

private:
    NullSounds sounds_;
    NullShake shake_;
};
