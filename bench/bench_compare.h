#pragma once

// A benchmark main that, after the usual table, prints the ratio of each measured benchmark to
// its baseline in the same run. Register pairs before running:
//   TQ_BENCH_COMPARE("BM_Engine/8", "BM_Baseline/8");
// and end the file with TQ_BENCH_MAIN().
//
// Given --tq_results=<folder>, the program also keeps its results as JSON in
// <folder>/<cores>-cores/<program>.json: it prints the change of every time and ratio against
// the file found there, then writes the file again with this run's figures (benchmarks this run
// did not measure keep their earlier ones).

#include <benchmark/benchmark.h>

#include <string>

namespace tq::bench {

int registerComparison(const std::string& measured, const std::string& baseline);
int runMain(int argc, char** argv);

} // namespace tq::bench

#define TQ_BENCH_CONCAT_(a, b) a##b
#define TQ_BENCH_CONCAT(a, b) TQ_BENCH_CONCAT_(a, b)
#define TQ_BENCH_COMPARE(measured, baseline) \
    static const int TQ_BENCH_CONCAT(tqCompare_, __LINE__) = ::tq::bench::registerComparison(measured, baseline)
#define TQ_BENCH_MAIN() \
    int main(int argc, char** argv) { return ::tq::bench::runMain(argc, argv); }
