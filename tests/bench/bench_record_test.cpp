/*
 * Checks that a benchmark record survives being written to text and read again, and that a later
 * partial run is merged into an older record and compared with it. Both tests build on one sample
 * record, made anew at each call, so neither can alter what the other expects.
 */
#include "bench/bench_record.h"

#include <gtest/gtest.h>

namespace {

using tq::bench::BenchEntry;
using tq::bench::BenchRatio;
using tq::bench::BenchRecord;

BenchRecord sample() {
    return {"bench_culling",
            8,
            {{"BM_Cull/quadtree/100000/1/real_time", 1.5e6, 1.25e6, 40, {{"visible", 6700}, {"ratio", 0.1}}},
             {"BM_Odd\"name\\", 12.5, 12, 1000000, {}}},
            {{"BM_Cull/quadtree/100000/1/real_time", "BM_Cull/linear/100000/1/real_time", 0.0815}}};
}

// What is written reads back as it was, names with quotes and backslashes included.
TEST(BenchRecordTest, AWrittenRecordReadsBack) {
    BenchRecord read;
    ASSERT_TRUE(tq::bench::readRecord(tq::bench::writeRecord(sample()), read));
    const BenchRecord expected = sample();
    EXPECT_EQ(read.program, expected.program);
    EXPECT_EQ(read.cores, 8u);
    // Stops the test on a wrong size, as the loop below indexes both entries.
    ASSERT_EQ(read.benchmarks.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read.benchmarks[i].name, expected.benchmarks[i].name);
        EXPECT_DOUBLE_EQ(read.benchmarks[i].realNs, expected.benchmarks[i].realNs);
        EXPECT_DOUBLE_EQ(read.benchmarks[i].cpuNs, expected.benchmarks[i].cpuNs);
        EXPECT_EQ(read.benchmarks[i].iterations, expected.benchmarks[i].iterations);
        // Compared exactly, while the times above may differ by a few units in the last place.
        EXPECT_EQ(read.benchmarks[i].counters, expected.benchmarks[i].counters);
    }
    ASSERT_EQ(read.comparisons.size(), 1u);
    EXPECT_EQ(read.comparisons[0].baseline, "BM_Cull/linear/100000/1/real_time");
    EXPECT_DOUBLE_EQ(read.comparisons[0].ratio, 0.0815);
    EXPECT_FALSE(tq::bench::readRecord("not a record", read));
}

// A run of some benchmarks replaces their figures and keeps the others'; the changes name each
// figure both records hold.
TEST(BenchRecordTest, ARunUpdatesWhatItMeasured) {
    BenchRecord update{"bench_culling", 8, {{"BM_Odd\"name\\", 10, 10, 5, {}}, {"BM_New", 3, 3, 7, {}}}, {}};
    const BenchRecord merged = tq::bench::mergeRecords(sample(), update);
    ASSERT_EQ(merged.benchmarks.size(), 3u);
    EXPECT_DOUBLE_EQ(merged.benchmarks[0].realNs, 1.5e6);
    EXPECT_DOUBLE_EQ(merged.benchmarks[1].realNs, 10);
    EXPECT_EQ(merged.benchmarks[2].name, "BM_New");
    // The update brings no comparison, so the one left comes from the sample.
    EXPECT_EQ(merged.comparisons.size(), 1u);

    const std::string changes = tq::bench::describeChanges(sample(), update);
    // Real time counts, not CPU time: (10 - 12.5) / 12.5 = -20%. The padding before 10 is part of
    // the match.
    EXPECT_NE(changes.find("12.5 ->         10 ns (-20.0%)"), std::string::npos) << changes;
    // With no earlier figure there is no change to report.
    EXPECT_EQ(changes.find("BM_New"), std::string::npos) << changes;
}

} // namespace
