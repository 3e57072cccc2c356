// Offers arbitrary bytes as the payload of "ServerGraveyardSpawn" to a guest's graveyard on the
// middle lane of a 3-lane board, one soul collected. The graveyard starts raising exactly when the
// payload holds at least 4 bytes whose int32 names its lane; anything else leaves it collecting.
// It then plays on to its end without trouble.
#include "engine/core/message.h"
#include "game/match/game_module.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/summon_effects.h"
#include "tests/support/match_harness.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_directory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kLane = 1;

// A begun guest match on board b3 (the repository's data, the working directory when the target
// starts).
tq::test::MatchHarness& guestMatch() {
    static tq::test::TempDir files;
    static tq::test::MatchHarness harness;
    static const bool loaded = [] {
        const tq::test::WorkingDirectory root(tq::test::sourceDir());
        const std::string profile = files.write(
            "match.xml", R"(<gameprofile><gamemode>data/gamemodes/combat.xml</gamemode>
                <board>data/boards/b3.xml</board><map>data/maps/combat.xml</map>
                <player id="1" towerhp="5"><skill tier="1" number="1"/></player>
                <player id="2" towerhp="5"><skill tier="1" number="2"/></player></gameprofile>)");
        return harness.load(profile, 3) && harness.begin();
    }();
    if (!loaded)
        std::abort();
    return harness;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tq::test::MatchHarness& harness = guestMatch();
    const tq::test::WorkingDirectory root(tq::test::sourceDir());
    GameModule& match = harness.match();
    match.context.role.authoritative = false;
    auto* graveyard = dynamic_cast<EffectGraveyard*>(match.world().spawnEffect(1108, Variant::Basic));
    if (!graveyard)
        std::abort();
    graveyard->cast(match.player(1), nullptr, &match.board.lanes[kLane], nullptr);
    graveyard->souls.push_back({.key = 102, .skin = 0, .upgraded = false});
    tq::Message message("ServerGraveyardSpawn");
    message.size = static_cast<uint32_t>(std::min<size_t>(size, tq::Message::kPayloadCapacity));
    if (message.size > 0)
        std::memcpy(message.payload, data, message.size);
    harness.bus.send(message);
    int32_t named = -1;
    if (message.size >= sizeof(named))
        std::memcpy(&named, message.payload, sizeof(named));
    const bool raising = graveyard->maxSouls < 0;
    if (raising != (message.size >= sizeof(named) && named == kLane))
        std::abort();
    for (int frame = 0; frame < 3; ++frame)
        harness.frame();
    if (graveyard->isAttached())
        graveyard->expire();
    // The raised units go, so that no run of inputs marches on a tower.
    std::vector<Elemental*> raised;
    for (const std::unique_ptr<Elemental>& unit : match.player(1)->units())
        raised.push_back(unit.get());
    for (Elemental* unit : raised)
        unit->takeDamage({});
    harness.frame();
    return 0;
}
