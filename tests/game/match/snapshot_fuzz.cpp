// Offers arbitrary bytes as a relayed snapshot packet. What unpack accepts is applied, as the host's
// word, to one guest match kept from input to input (begun again once it ends), which holds a few
// units of its own on both sides.
#include "game/match/game_module.h"
#include "game/match/net_snapshot.h"
#include "tests/support/sim_link.h"
#include "tests/support/source_dir.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>

namespace {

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
    NetSnapshot snapshot;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GuestScene scene;
    if (!scene.snapshot.unpack(std::span<const uint8_t>(data, size)))
        return 0;
    GameModule& match = scene.guest.match();
    match.applySnapshot(scene.snapshot, GameModule::SnapshotScope::Whole);
    scene.guest.harness.frame();
    if (!match.inProgress && !scene.begin())
        std::abort();
    return 0;
}
