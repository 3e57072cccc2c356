// tq-balance: plays the balance run's matches of two computers and prints its report (markdown)
// on standard output, one progress line a hundred matches on standard error. Run in the folder
// above data/.
//   tq-balance [--scale N]   every mode plays 1/N of its matches (default 1: the full run)
// Exits 0 when every aim of the run is met, 1 when one is missed, 2 on bad arguments or data.
#include "tools/balance/balance_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr, "usage: tq-balance [--scale N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int scale = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc)
            scale = std::atoi(argv[++i]);
        else
            return usage();
    }
    if (scale < 1)
        return usage();
    using namespace tq::balance;
    RunSummary run{.modes = fullRun(), .pool = readDraftableKeys()};
    if (run.pool.empty())
        return 2;
    const auto start = std::chrono::steady_clock::now();
    for (size_t mode = 0; mode < run.modes.size(); ++mode) {
        ModePlan& plan = run.modes[mode];
        plan.matches = std::max(2, plan.matches / scale);
        const std::vector<int> locked = lockedKeys(plan.profile);
        for (int number = 0; number < plan.matches; ++number) {
            run.records.push_back(playMatch(plan, planMatch(mode, number, run.pool, locked)));
            if (!run.records.back().failures.empty())
                std::fprintf(stderr, "%s match %d:%s", plan.name.c_str(), number, run.records.back().failures.c_str());
            if (run.records.size() % 100 == 0)
                std::fprintf(stderr, "%zu matches\n", run.records.size());
        }
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fputs(reportOf(run).c_str(), stdout);
    return aimsMet(run) ? 0 : 1;
}
