// Match flow: a match definition read from the resource manager's document cache into the
// record, against a plain tinyxml2 walk over the same cached document that reads every value;
// one income tick of both sides' skill bars, against a plain loop that adds the same shares; a
// lane buff over 1,000 units a side ("buff-1000") set up, handed over and let go, against a loop
// that appends and removes the same pointers.
#include "engine/core/game_clock.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_manager.h"
#include "game/match/game_module.h"
#include "game/match/game_profile.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/skill.h"

#include "bench/bench_compare.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// A match of three boards, two maps, two global effects and twelve skills a side, with its
// game-mode file, written into a temporary folder removed at exit and cached by the manager.
struct ProfileScene {
    ProfileScene() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tq-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        modePath = (folder / "mode.xml").string();
        std::ofstream(modePath) << "<gamemode rid=\"GC01\"><geffect id=\"3\" ban=\"true\"/></gamemode>";
        path = (folder / "profile.xml").string();
        std::ofstream out(path);
        out << "<gameprofile><gamemode>" << modePath << "</gamemode>";
        for (const char* board : {"data/boards/b3.xml", "data/boards/b5.xml", "data/boards/b7.xml"})
            out << "<board>" << board << "</board>";
        out << "<map>data/maps/a.xml</map><map>data/maps/b.xml</map><geffect id=\"10003\"/><geffect id=\"10021\"/>"
               "<difficulty show=\"1\"/><reward reagents=\"10\" clues=\"1\" experience=\"100\"/>"
               "<music table=\"data/audio/music.xml\" crossFadeMid=\"6\" mid=\"0.8\"/>";
        for (int id = 1; id <= 2; ++id) {
            out << "<player id=\"" << id << "\" towerhp=\"5\" campfire=\"false\">"
                << "<resources air=\"10\" water=\"10\" fire=\"12.5\" earth=\"10\"/>";
            for (int s = 0; s < 12; ++s)
                out << "<skill tier=\"" << 1 + s / 4 << "\" number=\"" << 1 + s % 4 << "\" skin=\"0\"/>";
            out << "</player>";
        }
        out << "</gameprofile>";
        out.close();
        tq::ResourceManager::global = &manager;
        manager.getXmlDocument(path, nullptr, 0, false, false);
        manager.getXmlDocument(modePath, nullptr, 0, false, false);
    }
    ~ProfileScene() {
        tq::ResourceManager::global = nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    std::string path;
    std::string modePath;
    tq::ResourceManager manager;
};

ProfileScene& scene() {
    static ProfileScene instance;
    return instance;
}

void BM_ProfileReadCached(benchmark::State& state) {
    ProfileScene& s = scene();
    for (auto _ : state) {
        GameProfile profile;
        if (!profile.load(s.path) || profile.players[1].skills.size() != 12)
            state.SkipWithError("profile did not read");
        benchmark::DoNotOptimize(profile);
    }
}
BENCHMARK(BM_ProfileReadCached);

// Reads every attribute and text of the two cached documents into locals, as a reader that keeps
// nothing would.
void walk(const tinyxml2::XMLElement* element, benchmark::State& state) {
    for (const tinyxml2::XMLElement* e = element->FirstChildElement(); e; e = e->NextSiblingElement()) {
        for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
            float value = 0;
            a->QueryFloatValue(&value);
            benchmark::DoNotOptimize(value);
        }
        if (const char* text = e->GetText())
            benchmark::DoNotOptimize(std::string(text));
        walk(e, state);
    }
}

void BM_Tinyxml2WalkBaseline(benchmark::State& state) {
    ProfileScene& s = scene();
    for (auto _ : state) {
        for (const std::string& path : {s.path, s.modePath}) {
            const tinyxml2::XMLDocument* doc = s.manager.getXmlDocument(path, nullptr, 0, false, false);
            if (!doc)
                state.SkipWithError("document not cached");
            else
                walk(doc->RootElement(), state);
        }
    }
}
BENCHMARK(BM_Tinyxml2WalkBaseline);

// Two sides of twelve skills, three per element, half of them nearly full so that a tick fills
// some and smart sharing passes their overflow on. Every iteration starts from the same charges.
struct IncomeScene {
    static constexpr size_t kSlots = 12;
    static constexpr ElementAmounts kRates = {0.2f, 0.15f, 0.25f, 0.1f};

    IncomeScene() {
        for (int side = 1; side <= 2; ++side) {
            GamePlayer& player = *match.player(side);
            player.prepareForMatch();
            for (size_t i = 0; i < kSlots; ++i) {
                auto skill = std::make_unique<Skill>(match.context, 1, static_cast<int>(i), Variant::Basic);
                skill->costElement = static_cast<int>(1 + i % 4);
                skill->cost = 2.0f + static_cast<float>(i);
                std::string name = "C";
                name += std::to_string(i);
                skill->cooldown = match.sharedCooldown(name);
                player.skills.push_back(std::move(skill));
            }
        }
    }

    tq::GameClock clock;
    tq::MessageBus bus{clock};
    GameModule match{{.clock = clock, .bus = bus}};
    // Skills per element, as the tick counts them.
    std::array<float, 4> count{3, 3, 3, 3};

    void restoreCharges() {
        for (int side = 1; side <= 2; ++side) {
            size_t i = 0;
            for (auto& skill : match.player(side)->skills)
                skill->charge = i++ % 2 ? 0.99f : 0.0f;
        }
    }
};

IncomeScene& incomeScene() {
    static IncomeScene instance;
    return instance;
}

void tickBothSides(benchmark::State& state, ShareRule rule) {
    IncomeScene& scene = incomeScene();
    GameModule& match = scene.match;
    for (auto _ : state) {
        scene.restoreCharges();
        match.player(1)->tickResources(IncomeScene::kRates, rule, IncomeScale::Once);
        match.player(2)->tickResources(IncomeScene::kRates, rule, IncomeScale::Once);
        benchmark::DoNotOptimize(match.player(2)->skills.back()->charge);
    }
}

void BM_IncomeTickEven(benchmark::State& state) { tickBothSides(state, ShareRule::Even); }
BENCHMARK(BM_IncomeTickEven);

void BM_IncomeTickSmart(benchmark::State& state) { tickBothSides(state, ShareRule::Smart); }
BENCHMARK(BM_IncomeTickSmart);

// Baseline: amount / count / cost added to the same charges, capped at the maximum.
void BM_IncomePlainLoopBaseline(benchmark::State& state) {
    IncomeScene& scene = incomeScene();
    GameModule& match = scene.match;
    for (auto _ : state) {
        scene.restoreCharges();
        for (int side = 1; side <= 2; ++side) {
            for (auto& skill : match.player(side)->skills) {
                const auto element = static_cast<size_t>(skill->costElement - 1);
                const float amount = IncomeScene::kRates[element] / scene.count[element];
                skill->charge = std::min(skill->charge + amount / skill->cost, skill->maxCharge);
            }
        }
        benchmark::DoNotOptimize(match.player(2)->skills.back()->charge);
    }
}
BENCHMARK(BM_IncomePlainLoopBaseline);

// Two sides of n ground water units each and a lane buff of side 1 that takes friends and
// enemies, on the first of three lanes.
struct BuffScene {
    explicit BuffScene(int64_t n) {
        match.board.buildUniformLanes(3, 6, 10);
        match.board.lanes[0].setOwner(match.player(1), OwnerReset::Reset);
        for (int side = 1; side <= 2; ++side) {
            for (int64_t i = 0; i < n; ++i) {
                auto unit = std::make_unique<Elemental>(1, 2, Variant::Basic);
                unit->context = &match.context;
                unit->water = 1;
                match.player(side)->addElemental(std::move(unit));
            }
        }
        buff.context = &match.context;
        buff.kind = EffectSlotKind::Buff;
    }

    tq::GameClock clock;
    tq::MessageBus bus{clock};
    GameModule match{{.clock = clock, .bus = bus}};
    Effect buff{3, 5, Variant::Basic};
};

// Attaches both sides, hands the lane's buff over to side 2 (every unit let go and taken again),
// lets go of everything.
void BM_BuffSetUpAndHandOver(benchmark::State& state) {
    BuffScene scene(state.range(0));
    BoardLane& lane = scene.match.board.lanes[0];
    for (auto _ : state) {
        scene.buff.owner = scene.match.player(1);
        scene.buff.setUp(nullptr, &lane, nullptr);
        scene.buff.handOver(scene.match.player(2), scene.match.player(1));
        benchmark::DoNotOptimize(scene.buff.units.data());
        scene.buff.detachAll();
    }
    if (scene.match.player(2)->units.front()->effects.size() != 0)
        state.SkipWithError("the buff stayed on a unit");
}
BENCHMARK(BM_BuffSetUpAndHandOver)->Arg(1000);

// Baseline: the same pointers appended on both sides of each link and removed again, twice.
void BM_BuffAppendBaseline(benchmark::State& state) {
    BuffScene scene(state.range(0));
    std::vector<Elemental*> carried;
    for (auto _ : state) {
        for (int round = 0; round < 2; ++round) {
            for (int side = 1; side <= 2; ++side) {
                for (const auto& unit : scene.match.player(side)->units) {
                    carried.push_back(unit.get());
                    unit->effects.push_back(&scene.buff);
                }
            }
            benchmark::DoNotOptimize(carried.data());
            for (Elemental* unit : carried)
                std::erase(unit->effects, &scene.buff);
            carried.clear();
        }
    }
}
BENCHMARK(BM_BuffAppendBaseline)->Arg(1000);

} // namespace

TQ_BENCH_COMPARE("BM_BuffSetUpAndHandOver/1000", "BM_BuffAppendBaseline/1000");
TQ_BENCH_COMPARE("BM_ProfileReadCached", "BM_Tinyxml2WalkBaseline");
TQ_BENCH_COMPARE("BM_IncomeTickEven", "BM_IncomePlainLoopBaseline");
TQ_BENCH_COMPARE("BM_IncomeTickSmart", "BM_IncomePlainLoopBaseline");

TQ_BENCH_MAIN()
