// Offers arbitrary bytes (up to a message's 128) as a relayed cast ("Player_SkillExecute") to a
// begun online match of real skills (units, lane buffs and enchants, player and unit spells), on
// the deciding machine and on a guest, each kept from input to input and begun again once it
// ends. Both sides draft the same skills.
#include "engine/core/message_bus.h"
#include "game/match/game_module.h"
#include "tests/support/sim_link.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

std::string profileText() {
    std::string skills;
    for (const char* skill : {R"(tier="1" number="1")", R"(tier="2" number="1")", R"(tier="3" number="5")",
                              R"(tier="4" number="9")", R"(tier="6" number="5")", R"(tier="8" number="1")",
                              R"(tier="5" number="3")", R"(tier="7" number="1")"})
        skills += std::string("<skill ") + skill + R"( enhanced="true"/>)";
    std::string players;
    for (const char* id : {"1", "2"})
        players += std::string("<player id=\"") + id +
                   R"(" towerhp="10"><resources air="99" water="99" fire="99" earth="99"/>)" + skills + "</player>";
    return "<gameprofile><gamemode>data/gamemodes/combat.xml</gamemode><board>data/boards/b5.xml</board>"
           "<map>data/maps/combat.xml</map><network/>" +
           players + "</gameprofile>";
}

struct RelayScene {
    RelayScene() {
        std::filesystem::current_path(tq::test::sourceDir());
        const std::string path = files.write("relay.xml", profileText());
        for (tq::test::SimulatedMachine* machine : {&host, &guest}) {
            if (!machine->load(path, 3) || !begin(*machine))
                std::abort();
        }
    }

    static bool begin(tq::test::SimulatedMachine& machine) {
        if (!machine.harness.begin())
            return false;
        GameModule& match = machine.match();
        for (int side = 1; side <= 2; ++side)
            match.world().createElemental(1, 1, false, 0, match.player(side), false);
        return true;
    }

    tq::test::TempDir files;
    tq::test::SimulatedMachine host{tq::test::MachineRole::Host};
    tq::test::SimulatedMachine guest{tq::test::MachineRole::Guest};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static RelayScene scene;
    tq::Message message("Player_SkillExecute");
    message.size = static_cast<uint32_t>(std::min<size_t>(size, tq::Message::kPayloadCapacity));
    if (message.size > 0)
        std::memcpy(message.payload, data, message.size);
    for (tq::test::SimulatedMachine* machine : {&scene.host, &scene.guest}) {
        machine->match().context.bus.send(message);
        machine->harness.frame();
        if (!machine->match().inProgress && !RelayScene::begin(*machine))
            std::abort();
    }
    return 0;
}
