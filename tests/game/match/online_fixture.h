#pragma once

#include "engine/physics/aligned_box.h"
#include "game/match/game_module.h"
#include "game/match/net_snapshot.h"
#include "game/rules/elemental.h"
#include "tests/support/log_capture.h"
#include "tests/support/sim_link.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tq::test {

// A host and a guest of an online combat match on a board of the test's choice (b3 by default:
// lanes [-9, -3], [-3, 3], [3, 9], each taken at 10), begun, and a link between them made on
// request. The guest alone serves tests of what a host's snapshot does.
class OnlineFixture : public ::testing::Test {
protected:
    static constexpr uint32_t kHostSeed = 11;
    static constexpr uint32_t kGuestSeed = 29;
    // The host's ids of the guest's units in a snapshot made by hostView.
    static constexpr int32_t kHostIdOffset = 1000;

    std::string onlineProfile(const std::string& board = "data/boards/b3.xml",
                              const std::string& mode = "data/gamemodes/combat.xml") {
        return files.write("online.xml", "<gameprofile><gamemode>" + mode + "</gamemode><board>" + board +
                                             "</board><map>data/maps/combat.xml</map><network/>" + kPlayers +
                                             "</gameprofile>");
    }

    void startGuest(const std::string& board = "data/boards/b3.xml",
                    const std::string& mode = "data/gamemodes/combat.xml") {
        ASSERT_TRUE(guest.load(onlineProfile(board, mode), kGuestSeed));
        ASSERT_TRUE(guest.harness.begin());
    }

    void startBoth(int latency, const std::string& profile = {}) {
        const std::string path = profile.empty() ? onlineProfile() : profile;
        ASSERT_TRUE(host.load(path, kHostSeed));
        ASSERT_TRUE(guest.load(path, kGuestSeed));
        link = std::make_unique<SimulatedLink>(host, guest, latency);
        ASSERT_TRUE(host.harness.begin());
        ASSERT_TRUE(guest.harness.begin());
        link->gameReady();
    }

    // A unit of the key on the side of the machine's match, standing at (x, y).
    static Elemental& unitAt(GameModule& match, int key, int side, float x, float y = 0) {
        Elemental* made = match.world().createElemental(key / 100, key % 100, false, 0, match.player(side), true);
        EXPECT_NE(made, nullptr);
        made->transform.moveTo({x, y, 0});
        auto box = std::make_unique<AlignedBox>();
        box->setHalfLengths({0.5f, 0.5f, 0.5f});
        box->attachTo(&made->transform);
        made->cullingCollider = std::move(box);
        match.world().placeElemental(*made, nullptr);
        made->transform.moveTo({x, y, made->transform.position.z});
        return *made;
    }

    // Frames of the machine until the unit has spawned (bounded).
    static void settle(MatchHarness& harness, const Elemental& unit) {
        for (int f = 0; f < 600 && unit.state != ElementalState::Moving; ++f)
            harness.frame();
        EXPECT_EQ(unit.state, ElementalState::Moving);
    }

    // The match as a host with ids of its own would report it: each record names the unit's
    // network id as the peer's id, and its own id is that id + kHostIdOffset.
    static NetSnapshot hostView(GameModule& match, int32_t reason) {
        NetSnapshot snapshot;
        snapshot.reason = reason;
        snapshot.build(match);
        for (auto* side : {&snapshot.side1, &snapshot.side2}) {
            for (NetElementalState& record : *side) {
                record.peerId = record.id;
                record.id += kHostIdOffset;
            }
        }
        return snapshot;
    }

    static void applyTimes(GameModule& match, const NetSnapshot& snapshot, int times) {
        for (int i = 0; i < times; ++i)
            match.applySnapshot(snapshot, GameModule::SnapshotScope::Whole);
    }

    static constexpr const char* kPlayers =
        R"(<player id="1" towerhp="10"><resources air="10" water="10" fire="10" earth="10"/>
             <skill tier="1" number="1" enhanced="false"/><skill tier="1" number="2" enhanced="false"/>
             <skill tier="1" number="3" enhanced="false"/><skill tier="1" number="4" enhanced="false"/></player>
           <player id="2" towerhp="10"><resources air="10" water="10" fire="10" earth="10"/>
             <skill tier="1" number="1" enhanced="false"/><skill tier="1" number="2" enhanced="false"/>
             <skill tier="1" number="3" enhanced="false"/><skill tier="1" number="4" enhanced="false"/></player>)";

    WorkingDirectory cwd{sourceDir()};
    TempDir files;
    LogCapture log;
    SimulatedMachine host{MachineRole::Host};
    SimulatedMachine guest{MachineRole::Guest};
    // Made after the machines, gone before them.
    std::unique_ptr<SimulatedLink> link;
};

} // namespace tq::test
