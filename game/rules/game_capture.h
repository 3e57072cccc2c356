#pragma once

#include "engine/core/subscription.h"
#include "game/rules/game_basic.h"
#include "game/rules/neutral_object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tq {
struct Message;
}

// What "ServerCreateFlag" and "ServerFlagInteract" carry: three little-endian 32-bit fields of
// 12 bytes in all.
struct FlagCreation {
    float x = 0;
    float heightOffset = 0;
    int32_t id = 0;
};
struct FlagInteraction {
    // The unit's network id on the sending machine, and on this machine (0 while unknown there).
    uint32_t senderNetId = 0;
    uint32_t localNetId = 0;
    int32_t objectId = 0;
};

// The payload read field by field; false, with a log line, when it is shorter than 12 bytes, a
// position is not finite or the id is below 1.
bool decodeFlagCreation(const tq::Message& message, FlagCreation& out);
bool decodeFlagInteraction(const tq::Message& message, FlagInteraction& out);

// Capture the flag ("GameCapture", "GC05"): flags appear near the middle of the board, a unit that
// takes one carries it home, and delivering it into the goal at its own tower costs the other side
// a point. Each side starts with its tower's maximum as points, the towers show the points (units
// cannot hurt them: each carries the tower shield, key 9999), and a side at zero loses.
//
// The file adds to the basic mode's "gameplay" > "spawninterval", "intervalvariation",
// "xvariation", "groundChance" (an absent or unreadable one keeps its default) and "goal", the
// goal's file, of which the mode makes one instance per side; it is refused, with a log line,
// when that file holds no goal.
//
// The deciding machine spawns the flags and posts "HostCreateFlag" online; a guest makes them
// from "ServerCreateFlag" and replays "ServerFlagInteract". "TowerHealing" gives back points.
class GameCapture : public GameBasic {
    TQ_RESOURCE_CLASS(GameCapture)

    static constexpr const char* kFlagFile = "data/gfx/neutrals/captureobj/captureobj.xml";

    GameCapture() = default;
    // Flags and goals leave the world with the mode.
    ~GameCapture() override;

    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    // The basic mode's towers; the goals take the match and their ids.
    bool bindMatch(MatchContext& context) override;
    // The basic start, the flags of the last match deleted, the tower shields, full towers as
    // points, the goals at the towers, and on the deciding machine a first flag at x = 0.
    void start(const std::vector<int32_t>& globalEffects) override;
    // Match time, points into scores and towers, music, the end; the spawn clock on the deciding
    // machine; dead flags out of play.
    void update() override;
    // The loser's points go to 0; the next update ends the match.
    void forceEnd(MatchResult result) override;

    // A flag near the middle (x spread by `spread` times a normal draw), on the ground or at the
    // aerial rail; announced online by the deciding machine.
    void spawnFlag(float spread);
    // A fresh flag at x, raised by the offset, slightly turned, appearing; null, with one log line
    // per match, when the flag file holds no flag.
    CaptureModeFlag* createFlag(float x, float heightOffset);
    // The height offset a draw from 0 to 99 gives: the rail when draw x 0.01 > groundChance.
    static float flagHeight(uint32_t draw, double groundChance, float rail);
    // Side 1's and side 2's points now.
    int32_t points(int side) const;

    void onTowerHealing(const tq::Message& message);
    void onServerCreateFlag(const tq::Message& message);
    void onServerFlagInteract(const tq::Message& message);

    // The flags in play, in the order made.
    std::vector<std::unique_ptr<CaptureModeFlag>> flags;
    // Flags out of play, which a carrier's effect may still name: deleted at the next start and
    // with the mode.
    std::vector<std::unique_ptr<CaptureModeFlag>> deadFlags;
    std::unique_ptr<CaptureModeGoal> goal1;
    std::unique_ptr<CaptureModeGoal> goal2;
    double spawnClock = 0;
    double intervalVariation = 10.0;
    double spawnInterval = 40.0;
    double groundChance = 0.5;
    float xVariation = 2.0f;
    int32_t startPoints1 = 0;
    int32_t startPoints2 = 0;
    std::string flagFile = kFlagFile;
    std::vector<tq::Subscription> subscriptions;

private:
    void readGameplay(const tinyxml2::XMLElement* element);
    std::unique_ptr<CaptureModeGoal> makeGoal(const std::string& path, tq::ResourceManager& manager);
    void shieldTowers();
    void placeGoal(CaptureModeGoal& goal, int side);
    void tickSpawnClock();
    void takeOutDeadFlags();
    void leaveWorld(NeutralObject& object);
    NeutralObject* objectWithId(int32_t id);
    Elemental* unitWithNetIds(const FlagInteraction& ids);

    bool flagRefusalLogged_ = false;
};
