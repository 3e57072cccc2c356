#include "bench/bench_compare.h"

#include <cstdio>
#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace tq::bench {
namespace {

std::vector<std::pair<std::string, std::string>>& comparisons() {
    static std::vector<std::pair<std::string, std::string>> list;
    return list;
}

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int registerComparison(const std::string& measured, const std::string& baseline) {
    comparisons().emplace_back(measured, baseline);
    return 0;
}

int runMain(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nComparisons in this run (%u hardware threads):\n", std::thread::hardware_concurrency());
    for (const auto& [measured, baseline] : comparisons()) {
        const auto m = reporter.times.find(measured);
        const auto b = reporter.times.find(baseline);
        if (m == reporter.times.end() || b == reporter.times.end() || m->second <= 0.0)
            continue;
        std::printf("  %-48s %8.2fx the time of %s\n", measured.c_str(), m->second / b->second,
                    baseline.c_str());
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace tq::bench
