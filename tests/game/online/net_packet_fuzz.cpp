// Offers arbitrary bytes to the network system's packet handling, without sockets: the first byte
// picks where they arrive (the host's server from slot 0 or slot 1, the host's client, the
// guest's client), the rest is the packet. A host and a guest play one online match, kept from
// input to input (begun again once it ends, the link made again once a peer was dropped).
#include "game/match/game_module.h"
#include "tests/support/sim_link.h"
#include "tests/support/source_dir.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>

namespace {

constexpr const char* kMatch = "data/bralls/online/combat.xml";

struct OnlineScene {
    OnlineScene() {
        std::filesystem::current_path(tq::test::sourceDir());
        if (!host.load(kMatch, 3) || !guest.load(kMatch, 5) || !begin())
            std::abort();
    }

    bool begin() {
        link.reset();
        link = std::make_unique<tq::test::SimulatedLink>(host, guest, 0);
        if (!host.harness.begin() || !guest.harness.begin())
            return false;
        link->gameReady();
        return true;
    }

    tq::test::SimulatedMachine host{tq::test::MachineRole::Host};
    tq::test::SimulatedMachine guest{tq::test::MachineRole::Guest};
    std::unique_ptr<tq::test::SimulatedLink> link;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static OnlineScene scene;
    if (size == 0)
        return 0;
    const std::span<const uint8_t> packet(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0: scene.host.net.receiveOnServer(0, packet); break;
    case 1: scene.host.net.receiveOnServer(1, packet); break;
    case 2: scene.host.net.receiveOnClient(packet); break;
    default: scene.guest.net.receiveOnClient(packet); break;
    }
    scene.link->frame();
    if ((!scene.host.match().inProgress || !scene.guest.match().inProgress || !scene.link->gameRunning()) &&
        !scene.begin())
        std::abort();
    return 0;
}
