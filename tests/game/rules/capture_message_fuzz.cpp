// Offers arbitrary bytes as a capture-mode message: the first byte chooses "ServerCreateFlag" (even)
// or "ServerFlagInteract" (odd), the rest (up to a message's 128 bytes) is its payload. The decoder
// refuses what does not read; what it accepts goes to the mode of a begun capture match on a board
// of one lane, played as the guest of an online match, with a unit of each side on the board.
// Whatever comes, the flags' ids stay unique and their places finite, and a carried flag's carrier
// is a unit of the match.
#include "engine/core/message_bus.h"
#include "game/match/game_module.h"
#include "game/rules/elemental.h"
#include "game/rules/game_capture.h"
#include "tests/support/match_harness.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_directory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace {

// Past this many flags the match begins again, so that a long run stays small.
constexpr size_t kFlagLimit = 64;

struct CaptureScene {
    CaptureScene() {
        const tq::test::WorkingDirectory root(tq::test::sourceDir());
        const std::string board = files.write("lane.xml", "<board><size>18</size><capture>10</capture></board>");
        const std::string profile = files.write(
            "match.xml", "<gameprofile><gamemode>data/gamemodes/capture.xml</gamemode><board>" + board +
                             R"(</board><map>data/maps/combat.xml</map>
                <player id="1" towerhp="10"><skill tier="1" number="1"/></player>
                <player id="2" towerhp="10"><skill tier="1" number="3"/></player></gameprofile>)");
        harness = std::make_unique<tq::test::MatchHarness>();
        if (!harness->load(profile, 5))
            std::abort();
        begin();
    }

    void begin() {
        if (!harness->begin())
            std::abort();
        GameModule& match = harness->match();
        match.context.role = {.authoritative = false, .online = true};
        for (int side = 1; side <= 2; ++side) {
            Elemental* unit = match.world().createElemental(1, side == 1 ? 3 : 2, false, 0, match.player(side), false);
            if (!unit)
                std::abort();
            unit->peerNetId = static_cast<uint32_t>(side);
        }
    }

    GameCapture& mode() { return dynamic_cast<GameCapture&>(*harness->match().gameMode); }

    void check() {
        std::set<int32_t> ids;
        for (const auto& flag : mode().flags) {
            const tq::Vector3 at = flag->transform().position;
            if (!ids.insert(flag->id).second || !std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z))
                std::abort();
            if (flag->carrier != 0 && !harness->match().world().findElementalById(flag->carrier))
                std::abort();
        }
    }

    tq::test::TempDir files;
    std::unique_ptr<tq::test::MatchHarness> harness;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CaptureScene scene;
    if (size == 0)
        return 0;
    const bool create = data[0] % 2 == 0;
    tq::Message message(create ? "ServerCreateFlag" : "ServerFlagInteract");
    message.size = static_cast<uint32_t>(std::min<size_t>(size - 1, tq::Message::kPayloadCapacity));
    std::memcpy(message.payload, data + 1, message.size);
    FlagCreation creation;
    FlagInteraction interaction;
    const bool accepted =
        create ? decodeFlagCreation(message, creation) : decodeFlagInteraction(message, interaction);
    if (!accepted)
        return 0;
    if (create && (creation.id < 1 || !std::isfinite(creation.x) || !std::isfinite(creation.heightOffset)))
        std::abort();
    if (!create && interaction.objectId < 1)
        std::abort();
    scene.harness->bus.send(message);
    scene.harness->frame();
    scene.check();
    if (scene.mode().flags.size() > kFlagLimit || !scene.harness->match().inProgress)
        scene.begin();
    return 0;
}
