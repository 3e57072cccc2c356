#pragma once

#include "tests/support/match_harness.h"

#include <vector>

namespace tq::test {

// The casts the test duel (data/bralls/test/duel.xml) is played with: side 1 casts key 103 every
// two seconds of the first ten, side 2 key 104 at frames 60 and 300. With seed 17 side 1 wins.
inline std::vector<ScriptedCast> duelScript() {
    std::vector<ScriptedCast> script;
    for (int frame = 0; frame <= 600; frame += 120)
        script.push_back({.frame = frame, .side = 1, .key = 103});
    for (int frame : {60, 300})
        script.push_back({.frame = frame, .side = 2, .key = 104});
    return script;
}

} // namespace tq::test
