// Offers arbitrary bytes as the host's messages to a begun guest match: the first byte picks the
// message ("ServerCombatEvent", "ServerTowerHitEvent", "ServerCheckpointCapture",
// "ServerCreateElemental", "ServerGEAutoCast", "PeerDisconected"), the rest is its payload. The
// match, kept from input to input and begun again once it ends, holds a few units on both sides;
// however many units the host asks for, a side never passes the cap.
#include "engine/core/message_bus.h"
#include "game/match/game_module.h"
#include "tests/support/sim_link.h"
#include "tests/support/source_dir.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

constexpr std::array<const char*, 6> kMessages = {"ServerCombatEvent",     "ServerTowerHitEvent",
                                                   "ServerCheckpointCapture", "ServerCreateElemental",
                                                   "ServerGEAutoCast",      "PeerDisconected"};

struct GuestScene {
    GuestScene() {
        std::filesystem::current_path(tq::test::sourceDir());
        if (!guest.load("data/bralls/test/online.xml", 7) || !begin())
            std::abort();
    }

    bool begin() {
        if (!guest.harness.begin())
            return false;
        GameModule& match = guest.match();
        for (int side = 1; side <= 2; ++side) {
            for (int key : {101, 102, 103})
                match.world().createElemental(key / 100, key % 100, false, 0, match.player(side), false);
        }
        return true;
    }

    tq::test::SimulatedMachine guest{tq::test::MachineRole::Guest};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GuestScene scene;
    if (size == 0)
        return 0;
    tq::Message message(kMessages[data[0] % kMessages.size()]);
    message.size = static_cast<uint32_t>(std::min<size_t>(size - 1, tq::Message::kPayloadCapacity));
    if (message.size > 0)
        std::memcpy(message.payload, data + 1, message.size);
    GameModule& match = scene.guest.match();
    match.context.bus.send(message);
    scene.guest.harness.frame();
    for (int side = 1; side <= 2; ++side) {
        if (match.player(side)->units().size() > GameModule::kMaxUnitsAtPeersWord)
            std::abort();
    }
    if (!match.inProgress && !scene.begin())
        std::abort();
    return 0;
}
