#include "bench/bench_compare.h"

#include "bench/bench_record.h"
#include "engine/core/log.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tq::bench {
namespace {

std::vector<std::pair<std::string, std::string>>& comparisons() {
    static std::vector<std::pair<std::string, std::string>> list;
    return list;
}

// Records every iteration run and hands each report on to the display the library chose from
// --benchmark_format, so that json and csv output stay what the library writes.
class RecordingReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context& context) override { return display_->ReportContext(context); }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                entries.push_back(entryOf(run));
        display_->ReportRuns(runs);
    }

    void Finalize() override { display_->Finalize(); }

    const BenchEntry* find(const std::string& name) const {
        for (const BenchEntry& entry : entries)
            if (entry.name == name)
                return &entry;
        return nullptr;
    }

    std::vector<BenchEntry> entries;

private:
    static BenchEntry entryOf(const Run& run) {
        const double toNs = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        BenchEntry entry{run.benchmark_name(), run.GetAdjustedRealTime() * toNs, run.GetAdjustedCPUTime() * toNs,
                         static_cast<int64_t>(run.iterations), {}};
        for (const auto& [name, counter] : run.counters)
            entry.counters[name] = counter.value;
        return entry;
    }

    // The library owns it; it must be made after the flags are read.
    benchmark::BenchmarkReporter* display_ = benchmark::CreateDefaultDisplayReporter();
};

// The summary and the engine's log lines go beside the console table, or to the error stream when
// the standard output carries json or csv that a program reads. Read before the library takes its flags out.
FILE* summaryStream(int argc, char** argv) {
    constexpr std::string_view flag = "--benchmark_format=";
    FILE* stream = stdout;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.substr(0, flag.size()) == flag)
            stream = argument.substr(flag.size()) == "console" ? stdout : stderr;
    }
    return stream;
}

// Takes --tq_results=<folder> out of the arguments; empty when absent.
std::string takeResultsFolder(int& argc, char** argv) {
    constexpr std::string_view flag = "--tq_results=";
    std::string folder;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.substr(0, flag.size()) == flag)
            folder = argument.substr(flag.size());
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return folder;
}

std::vector<BenchRatio> ratios(const RecordingReporter& reporter) {
    std::vector<BenchRatio> out;
    for (const auto& [measured, baseline] : comparisons()) {
        const BenchEntry* m = reporter.find(measured);
        const BenchEntry* b = reporter.find(baseline);
        if (m && b && b->realNs > 0)
            out.push_back({measured, baseline, m->realNs / b->realNs});
    }
    return out;
}

// Prints the changes against the record in the folder, then writes the merged record there.
void keepRecord(const std::filesystem::path& folder, const BenchRecord& current, FILE* summary) {
    const std::filesystem::path path =
        folder / (std::to_string(current.cores) + "-cores") / (current.program + ".json");
    BenchRecord previous;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const bool hadRecord = in && readRecord(text.str(), previous);
    if (hadRecord)
        std::fprintf(summary, "\nChanges against %s:\n%s", path.c_str(), describeChanges(previous, current).c_str());
    else
        std::fprintf(summary, "\nNo earlier record at %s\n", path.c_str());
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path);
    out << writeRecord(hadRecord ? mergeRecords(previous, current) : current);
    if (!out)
        std::fprintf(stderr, "Could not write %s\n", path.c_str());
}

} // namespace

int registerComparison(const std::string& measured, const std::string& baseline) {
    comparisons().emplace_back(measured, baseline);
    return 0;
}

int runMain(int argc, char** argv) {
    const std::string folder = takeResultsFolder(argc, argv);
    FILE* summary = summaryStream(argc, argv);
    if (summary != stdout)
        tq::setLogSink([](std::string_view line) { std::fwrite(line.data(), 1, line.size(), stderr); });
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    BenchRecord record{std::filesystem::path(argv[0]).filename().string(), std::thread::hardware_concurrency(),
                       reporter.entries, ratios(reporter)};
    std::fprintf(summary, "\nComparisons in this run (%u hardware threads):\n", record.cores);
    for (const BenchRatio& ratio : record.comparisons)
        std::fprintf(summary, "  %-48s %8.2fx the time of %s\n", ratio.measured.c_str(), ratio.ratio, ratio.baseline.c_str());
    if (!folder.empty())
        keepRecord(folder, record, summary);
    benchmark::Shutdown();
    return 0;
}

} // namespace tq::bench
