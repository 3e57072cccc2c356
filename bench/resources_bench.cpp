// Resources: a library of 1,000 small XML files loaded through the resource manager (class
// detection, caching by path, one XMLResource each), against parsing the same files with
// tinyxml2 alone, in the same run. The manager's scene also reports the system calls it makes
// per file, counted by wrappers this program puts in front of the C library's.
#include "engine/core/resource_library.h"
#include "engine/core/resource_manager.h"

#include "bench/bench_compare.h"

#include <tinyxml2.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Calls counted while `counting` is set.
struct SystemCalls {
    std::atomic<bool> counting{false};
    std::atomic<uint64_t> opens{0}, stats{0}, reads{0};
};

SystemCalls& calls() {
    static SystemCalls instance;
    return instance;
}

void count(std::atomic<uint64_t> SystemCalls::*counter) {
    if (calls().counting.load(std::memory_order_relaxed))
        (calls().*counter).fetch_add(1, std::memory_order_relaxed);
}

template <class Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

mode_t modeOf(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, unsigned)) : 0;
}

} // namespace

// The engine is linked into this program, so its calls reach these definitions first.
extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    count(&SystemCalls::opens);
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    count(&SystemCalls::opens);
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    return real(path, flags, mode);
}

int stat(const char* path, struct stat* info) {
    count(&SystemCalls::stats);
    static const auto real = next<int (*)(const char*, struct stat*)>("stat");
    return real(path, info);
}

int fstat(int fd, struct stat* info) {
    count(&SystemCalls::stats);
    static const auto real = next<int (*)(int, struct stat*)>("fstat");
    return real(fd, info);
}

ssize_t read(int fd, void* buffer, size_t size) {
    count(&SystemCalls::reads);
    static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
    return real(fd, buffer, size);
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
    count(&SystemCalls::reads);
    static const auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    return real(fd, buffer, size, offset);
}

ssize_t pread64(int fd, void* buffer, size_t size, off_t offset) {
    count(&SystemCalls::reads);
    static const auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread64");
    return real(fd, buffer, size, offset);
}

} // extern "C"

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
    SystemCalls& counted = calls();
    counted.opens = counted.stats = counted.reads = 0;
    for (auto _ : state) {
        counted.counting = true;
        tq::ResourceManager manager;
        auto* library = tq::resourceCast<tq::ResourceLibrary>(manager.get(f.libraryPath));
        counted.counting = false;
        if (!library || library->names().size() != kResources)
            state.SkipWithError("library did not load");
        benchmark::DoNotOptimize(library);
    }
    state.SetItemsProcessed(state.iterations() * kResources);
    // Per file of the library (its 1,000 entries and itself), per iteration.
    const double files = static_cast<double>(state.iterations()) * static_cast<double>(f.paths.size());
    state.counters["opens/file"] = static_cast<double>(counted.opens) / files;
    state.counters["stats/file"] = static_cast<double>(counted.stats) / files;
    state.counters["reads/file"] = static_cast<double>(counted.reads) / files;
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
