// Match flow: a match definition read from the resource manager's document cache into the record, against a
// plain tinyxml2 walk over the same cached document that reads every value.
#include "engine/core/resource_manager.h"
#include "game/match/game_profile.h"
#include "game/rules/global_cast_effects.h"
#include "game/rules/global_spawn_effects.h"
#include "game/rules/skill.h"

#include "bench/bench_compare.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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
        if (!profile.load(s.manager, s.path) || profile.players[1].skills.size() != 12)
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

} // namespace

TQ_BENCH_COMPARE("BM_ProfileReadCached", "BM_Tinyxml2WalkBaseline");
