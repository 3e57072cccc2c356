#pragma once

#include "game/rules/board_fx.h"
#include "game/rules/board_lane.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/elemental_fx.h"
#include "game/rules/game_player.h"
#include "game/rules/match_presentation.h"
#include "game/rules/neutral_object.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tq::test {

// A presentation that notes every look a match asks it for, in order ("unit 102", "attachment 305
// on a unit", "board visual 201", "lane 0", "tower 1", "flag 3", "skill bar 2", "screens"), and
// gives what the test's makers make; a piece without a maker gets the null body.
class RecordingPresentation : public NullPresentation {
public:
    std::unique_ptr<ElementalFX> makeUnitLook(Elemental& unit, const tinyxml2::XMLElement* gfx) override {
        note("unit " + std::to_string(unit.key()));
        return unitLooks ? unitLooks(unit) : NullPresentation::makeUnitLook(unit, gfx);
    }
    std::unique_ptr<AttachmentFX> makeAttachment(const Effect& effect, AttachmentSite site) override {
        note("attachment " + std::to_string(effect.key()) + (site == AttachmentSite::Unit ? " on a unit" : " on a tower"));
        return attachments ? attachments(effect, site) : nullptr;
    }
    std::unique_ptr<BoardFX> makeBoardFX(Effect& effect, std::span<const tinyxml2::XMLElement* const> listed) override {
        note("board visual " + std::to_string(effect.key()));
        return boardVisuals ? boardVisuals(effect, listed.size()) : nullptr;
    }
    std::unique_ptr<LaneLooks> makeLaneLooks(BoardLane& lane) override {
        note("lane " + std::to_string(lane.index));
        return laneLooks ? laneLooks(lane) : NullPresentation::makeLaneLooks(lane);
    }
    std::unique_ptr<TowerDisplay> makeTowerDisplay(Tower& tower, MatchContext& match) override {
        note("tower");
        return towerDisplays ? towerDisplays(tower) : NullPresentation::makeTowerDisplay(tower, match);
    }
    std::unique_ptr<FlagLooks> makeFlagLooks(CaptureModeFlag& flag) override {
        note("flag " + std::to_string(flag.id));
        return flagLooks ? flagLooks(flag) : NullPresentation::makeFlagLooks(flag);
    }
    std::unique_ptr<SkillBarView> makeSkillBar(GamePlayer& side) override {
        note("skill bar " + std::to_string(side.side));
        return skillBars ? skillBars(side) : NullPresentation::makeSkillBar(side);
    }
    std::unique_ptr<TargetMarkerView> makeTargetMarker(GamePlayer& side) override {
        note("target marker " + std::to_string(side.side));
        return targetMarkers ? targetMarkers(side) : NullPresentation::makeTargetMarker(side);
    }
    std::unique_ptr<MatchScreens> makeScreens() override {
        note("screens");
        return screens ? screens() : NullPresentation::makeScreens();
    }
    MatchSounds& sounds() override { return music ? *music : NullPresentation::sounds(); }
    ScreenShake& shake() override { return shaker ? *shaker : NullPresentation::shake(); }

    // The side takes the bar for the rest of the match, as a side is given its bar at a match
    // start (its bar set up again).
    void giveSkillBar(GamePlayer& side, std::unique_ptr<SkillBarView> bar) {
        auto given = std::make_shared<std::unique_ptr<SkillBarView>>(std::move(bar));
        const auto previous = std::exchange(skillBars, [given](GamePlayer&) { return std::move(*given); });
        side.setupSkillBar();
        skillBars = previous;
    }

    // What was asked for, while `recording`.
    std::vector<std::string> asked;
    bool recording = true;
    std::function<std::unique_ptr<ElementalFX>(Elemental&)> unitLooks;
    std::function<std::unique_ptr<AttachmentFX>(const Effect&, AttachmentSite)> attachments;
    // Given the effect and how many visuals its definition lists.
    std::function<std::unique_ptr<BoardFX>(Effect&, size_t)> boardVisuals;
    std::function<std::unique_ptr<LaneLooks>(BoardLane&)> laneLooks;
    std::function<std::unique_ptr<TowerDisplay>(Tower&)> towerDisplays;
    std::function<std::unique_ptr<FlagLooks>(CaptureModeFlag&)> flagLooks;
    std::function<std::unique_ptr<SkillBarView>(GamePlayer&)> skillBars;
    std::function<std::unique_ptr<TargetMarkerView>(GamePlayer&)> targetMarkers;
    std::function<std::unique_ptr<MatchScreens>()> screens;
    MatchSounds* music = nullptr;
    ScreenShake* shaker = nullptr;

private:
    void note(std::string what) {
        if (recording)
            asked.push_back(std::move(what));
    }
};

} // namespace tq::test
