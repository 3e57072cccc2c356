/*
 * Checks ownership by one thread: the first claim records the caller, repeating it there changes
 * nothing, takeOver moves ownership to the calling thread, and release lets another thread claim.
 */
#include "engine/core/owner_thread.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(OwnerThreadTest, TheFirstClaimRecordsAndTakeOverMoves) {
    tq::OwnerThread owner;
    EXPECT_FALSE(owner.claimed());
    EXPECT_FALSE(owner.isOwner());
    owner.check();
    owner.claim();
    owner.claim();
    owner.check();
    EXPECT_TRUE(owner.isOwner());
    bool otherIsOwner = true;
    std::thread([&] {
        otherIsOwner = owner.isOwner();
        owner.takeOver();
    }).join();
    EXPECT_FALSE(otherIsOwner);
    EXPECT_TRUE(owner.claimed());
    EXPECT_FALSE(owner.isOwner());
    owner.release();
    owner.claim();
    EXPECT_TRUE(owner.isOwner());
}

TEST(OwnerThreadDeathTest, AnotherThreadsClaimOrCheckAsserts) {
    // The threadsafe style reruns the test in a fresh process, which suits statements that start
    // threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    tq::OwnerThread owner;
    owner.claim();
    EXPECT_DEATH(std::thread([&] { owner.claim(); }).join(), "Assertion failed");
    EXPECT_DEATH(std::thread([&] { owner.check(); }).join(), "Assertion failed");
}

} // namespace
