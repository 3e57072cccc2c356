// Two games meet in the online draft through the rendezvous service (tests/e2e/online_walk.h).
#include "tests/e2e/online_walk.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using tq::test::OnlineGame;

class OnlineDraftWalkLongTest : public tq::test::OnlineWalk {};

// Both games meet: one slot each, the link's lines in each log, and each window shows the draft.
TEST_F(OnlineDraftWalkLongTest, TwoGamesMeetInTheOnlineDraft) {
    ASSERT_NO_FATAL_FAILURE(reachDraft());
    std::set<std::string> slots;
    for (OnlineGame* game : {ann_.get(), bo_.get()}) {
        const std::string log = game->log();
        EXPECT_NE(log.find("\nConnected to server."), std::string::npos) << log;
        const std::string assigned = "Player ID assigned: ";
        const size_t at = log.find(assigned);
        ASSERT_NE(at, std::string::npos) << log;
        slots.insert(log.substr(at + assigned.size(), 1));
        EXPECT_TRUE(game->process().running());
    }
    EXPECT_EQ(slots, (std::set<std::string>{"0", "1"}));
}

} // namespace
