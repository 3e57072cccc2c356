#include "engine/platform/store_client.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

namespace {

TEST(StoreClientTest, LoggedOnWhileRunning) {
    tq::StoreClient client;
    EXPECT_FALSE(client.loggedOn());
    tq::test::LogCapture capture;
    EXPECT_TRUE(client.init());
    EXPECT_TRUE(client.loggedOn());
    client.runCallbacks();
    client.shutdown();
    EXPECT_FALSE(client.loggedOn());
    // A second shut-down has nothing left to stop.
    client.shutdown();
    EXPECT_EQ(capture.take(), "\nStore client started\nStore client shut down");
}

} // namespace
