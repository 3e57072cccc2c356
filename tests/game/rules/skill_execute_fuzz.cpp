// Offers arbitrary bytes (up to a message's 128) as the payload of a relayed cast, on the deciding
// machine of an online match whose side 2 is the peer's, then on a guest. A cast that runs aims at
// a lane of the board or at none; the deciding machine never casts for its own side.
#include "engine/core/game_clock.h"
#include "engine/core/message_bus.h"
#include "game/match/game_module.h"
#include "game/rules/board.h"
#include "game/rules/skill.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// A skill of a key that checks where each cast is aimed, and on whose side.
class CheckedSkill : public Skill {
public:
    CheckedSkill(MatchContext& match, SkillKey key) : Skill(match, key / 100, key % 100, Variant::Basic) {}

    CastResult castOn(GamePlayer& caster, GamePlayer* targetPlayer, BoardLane* lane, Elemental*,
                      CastForce force) override {
        const auto& lanes = context_.board.lanes;
        const bool laneOfTheBoard = !lane || (lane >= lanes.data() && lane < lanes.data() + lanes.size());
        const bool hostCastsForItself = context_.role.authoritative && !caster.remote;
        if (!laneOfTheBoard || targetPlayer || hostCastsForItself || force != expected())
            std::abort();
        return CastResult::Cast;
    }

private:
    CastForce expected() const { return context_.role.authoritative ? CastForce::Normal : CastForce::Forced; }
};

// A match of three lanes that runs, whose sides each hold skills of keys 101 to 104 and 201.
struct RelayScene {
    RelayScene() {
        match.running = match.inProgress = true;
        match.board.buildUniformLanes(3, 6, 10);
        for (int side = 1; side <= 2; ++side) {
            GamePlayer& player = *match.player(side);
            for (SkillKey key : {101, 102, 103, 104, 201})
                player.skills.push_back(std::make_unique<CheckedSkill>(match.context, key));
            player.subscribeSkillExecute();
        }
        match.player(2)->remote = true;
    }

    tq::GameClock clock;
    tq::MessageBus bus{clock};
    GameModule match{{.clock = clock, .bus = bus}};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static RelayScene scene;
    tq::Message message("Player_SkillExecute");
    message.size = static_cast<uint32_t>(std::min<size_t>(size, tq::Message::kPayloadCapacity));
    if (message.size > 0)
        std::memcpy(message.payload, data, message.size);
    for (bool authoritative : {true, false}) {
        scene.match.context.role.authoritative = authoritative;
        scene.bus.send(message);
    }
    return 0;
}
