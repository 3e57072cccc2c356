#include "engine/platform/store_client.h"

#include <gtest/gtest.h>

namespace {

TEST(StoreClientTest, LoggedOnWhileRunning) {
    tq::StoreClient client;
    EXPECT_FALSE(client.loggedOn());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(client.init());
    EXPECT_TRUE(client.loggedOn());
    client.runCallbacks();
    client.shutdown();
    EXPECT_FALSE(client.loggedOn());
    // A second shut-down has nothing left to stop.
    client.shutdown();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nStore client started\nStore client shut down");
}

} // namespace
