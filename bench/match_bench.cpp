// Match flow: the scenes of a match, one file each (bench/match_*_bench.cpp), each measured
// against its baseline in the same run.
#include "bench/bench_compare.h"

TQ_BENCH_MAIN()
