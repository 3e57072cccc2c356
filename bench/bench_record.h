#pragma once

// The results of one benchmark program as kept in bench/results: each benchmark's times and
// counters, and each comparison's ratio, written as JSON with one entry a line.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tq::bench {

struct BenchEntry {
    std::string name;
    double realNs = 0;
    double cpuNs = 0;
    int64_t iterations = 0;
    std::map<std::string, double> counters;
};

struct BenchRatio {
    std::string measured;
    std::string baseline;
    // The measured time over the baseline's.
    double ratio = 0;
};

struct BenchRecord {
    std::string program;
    unsigned cores = 0;
    std::vector<BenchEntry> benchmarks;
    std::vector<BenchRatio> comparisons;
};

std::string writeRecord(const BenchRecord& record);
// Reads what writeRecord wrote; false when the text holds no record.
bool readRecord(const std::string& text, BenchRecord& out);
// Entries and ratios of the update replace those of the same name in the base; the others of the
// base stay, so a run of some benchmarks keeps the figures of the rest.
BenchRecord mergeRecords(const BenchRecord& base, const BenchRecord& update);
// One line per time and ratio of the current record that the previous one also has: old value,
// new value and the change in per cent.
std::string describeChanges(const BenchRecord& previous, const BenchRecord& current);

} // namespace tq::bench
