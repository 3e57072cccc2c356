// Resources: a library of 1,000 small XML files loaded through the resource manager (class
// detection, caching by path, one XMLResource each), against parsing the same files with
// tinyxml2 alone, in the same run.
#include "engine/core/resource_library.h"
#include "engine/core/resource_manager.h"

#include "bench/bench_compare.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kResources = 1000;

// The library and its files, written once into a temporary folder removed at exit.
struct LibraryFiles {
    LibraryFiles() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tq-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        std::ofstream library(folder / "library.xml");
        library << "<?xml version=\"1.0\"?>\n<library rid=\"ResourceLibrary\">\n";
        for (int i = 0; i < kResources; ++i) {
            std::string name = "r";
            name += std::to_string(i);
            name += ".xml";
            std::ofstream(folder / name) << "<?xml version=\"1.0\"?>\n<entry name=\"item" << i << "\" value=\"" << i
                                         << "\"><child a=\"1\" b=\"2\"/></entry>\n";
            library << "  <e" << i << " rid=\"file://" << name << "\"/>\n";
            paths.push_back((folder / name).string());
        }
        library << "</library>\n";
        libraryPath = (folder / "library.xml").string();
        paths.push_back(libraryPath);
    }
    ~LibraryFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    std::string libraryPath;
    std::vector<std::string> paths;
};

const LibraryFiles& files() {
    static const LibraryFiles instance;
    return instance;
}

void BM_ManagerLoadsLibrary(benchmark::State& state) {
    const LibraryFiles& f = files();
    for (auto _ : state) {
        tq::ResourceManager manager;
        auto* library = tq::resourceCast<tq::ResourceLibrary>(manager.get(f.libraryPath));
        if (!library || library->names().size() != kResources)
            state.SkipWithError("library did not load");
        benchmark::DoNotOptimize(library);
    }
    state.SetItemsProcessed(state.iterations() * kResources);
}
BENCHMARK(BM_ManagerLoadsLibrary)->Unit(benchmark::kMillisecond);

// Baseline: the same 1,001 files parsed by tinyxml2 alone.
void BM_Tinyxml2Alone(benchmark::State& state) {
    const LibraryFiles& f = files();
    for (auto _ : state) {
        for (const std::string& path : f.paths) {
            tinyxml2::XMLDocument document;
            if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS)
                state.SkipWithError("file did not parse");
            benchmark::DoNotOptimize(document.RootElement());
        }
    }
    state.SetItemsProcessed(state.iterations() * kResources);
}
BENCHMARK(BM_Tinyxml2Alone)->Unit(benchmark::kMillisecond);

TQ_BENCH_COMPARE("BM_ManagerLoadsLibrary", "BM_Tinyxml2Alone");

} // namespace

TQ_BENCH_MAIN()
