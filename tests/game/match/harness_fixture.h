#pragma once

#include "tests/support/achievements_rig.h"
#include "tests/support/log_capture.h"
#include "tests/support/match_harness.h"
#include "tests/support/recording_presentation.h"
#include "tests/support/recording_tower_display.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tq::test {

// Achievements at work for the harness's match (AchievementsRig on the harness's bus and
// resources): the rig's control and current profile are the match's for the object's life.
class MatchAchievements {
public:
    explicit MatchAchievements(MatchHarness& harness)
        : rig(&harness.bus, &harness.resources), context_(harness.context()) {
        context_.achievements = &rig.control;
        context_.playerProfile = &rig.current;
    }
    ~MatchAchievements() {
        context_.achievements = nullptr;
        context_.playerProfile = nullptr;
    }
    MatchAchievements(const MatchAchievements&) = delete;
    MatchAchievements& operator=(const MatchAchievements&) = delete;

    AchievementsRig rig;

private:
    MatchContext& context_;
};

// A harness in the game's data folder, and a temporary folder for match files of the test's own,
// which name the game's data by relative path.
class HarnessFixture : public ::testing::Test {
protected:
    // A match definition with the given body inside "gameprofile"; its path.
    std::string profileFile(const std::string& body) {
        return files.write("match" + std::to_string(++written_) + ".xml", "<gameprofile>" + body + "</gameprofile>");
    }

    // The combat test match's parts, with the game mode, board and map given.
    static std::string matchBody(const std::string& mode = "data/gamemodes/combat.xml",
                                 const std::string& boards = "<board>data/boards/b3.xml</board>",
                                 const std::string& maps = "<map>data/maps/combat.xml</map>",
                                 const std::string& players = kTwoPlayers) {
        return "<gamemode>" + mode + "</gamemode>" + boards + maps + "<difficulty show=\"1\"/>" + players;
    }

    // RecordingPresentation::giveSkillBar for the side.
    void giveSkillBar(int side, std::unique_ptr<SkillBarView> bar) {
        presentation.giveSkillBar(*harness.match().player(side), std::move(bar));
    }

    // From now on every tower the match makes records its display; the display of a side's tower.
    void recordTowers() {
        presentation.towerDisplays = [this](Tower& tower) {
            auto display = std::make_unique<RecordingTowerDisplay>();
            towerDisplays_[&tower] = display.get();
            return display;
        };
    }
    RecordingTowerDisplay& displayOf(int side) { return *towerDisplays_.at(harness.match().player(side)->tower.get()); }

    void frames(int count) {
        for (int f = 0; f < count; ++f)
            harness.frame();
    }

    // Frames until the match clock (whole milliseconds a frame) reaches the time.
    void waitUntil(double time) {
        while (harness.context().matchTime() < time - 1e-9)
            harness.frame();
    }

    static constexpr const char* kTwoPlayers =
        R"(<player id="1" towerhp="5"><resources air="10" water="10" fire="10" earth="10"/>
             <skill tier="1" number="1"/><skill tier="1" number="2"/><skill tier="1" number="3"/>
             <skill tier="1" number="4"/></player>
           <player id="2" towerhp="5"><resources air="10" water="10" fire="10" earth="10"/>
             <skill tier="1" number="1"/><skill tier="1" number="2"/><skill tier="1" number="3"/>
             <skill tier="1" number="4"/></player>)";

    WorkingDirectory cwd{sourceDir()};
    TempDir files;
    // What recorders that live as long as the match write down (the screens' calls).
    std::vector<std::string> shown;
    // The match's looks: null bodies unless a test gives makers before the match starts.
    RecordingPresentation presentation;
    MatchHarness harness{&presentation};

private:
    int written_ = 0;
    std::map<const Tower*, RecordingTowerDisplay*> towerDisplays_;
};

} // namespace tq::test
