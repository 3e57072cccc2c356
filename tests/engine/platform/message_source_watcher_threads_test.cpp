#include "engine/platform/message_source_watcher.h"

#include "engine/platform/message_source.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

constexpr tq::WindowHandle kWindow = 99;

// A pipe whose readable end is a window's message source: each byte is one Null message.
class PipeSource : public tq::MessageSource {
public:
    PipeSource() { EXPECT_EQ(pipe(fds_), 0); }
    ~PipeSource() override {
        tq::detachMessageSource(*this);
        close(fds_[0]);
        close(fds_[1]);
    }
    void watchedDescriptors(std::vector<int>& out) override { out.push_back(fds_[0]); }
    void service(std::span<const pollfd> ready, std::vector<tq::WindowMsg>& out) override {
        char byte = 0;
        if (ready[0].revents & POLLIN && read(fds_[0], &byte, 1) == 1)
            out.push_back({0, tq::WindowMessage::Null, static_cast<tq::WParam>(byte), 0});
    }
    void put(char byte) { ASSERT_EQ(write(fds_[1], &byte, 1), 1); }

private:
    int fds_[2] = {-1, -1};
};

// Counts the wakes and lets the test wait for the next one.
class Wakes {
public:
    void wake() {
        std::lock_guard lock(mutex_);
        ++count_;
        signal_.notify_all();
    }
    bool waitFor(int count) {
        std::unique_lock lock(mutex_);
        return signal_.wait_for(lock, std::chrono::seconds(10), [&] { return count_ >= count; });
    }
    int count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable signal_;
    int count_ = 0;
};

TEST(MessageSourceWatcherThreadsTest, WakesOncePerServiceWhenASourceHasData) {
    PipeSource source;
    tq::attachMessageSource(kWindow, source);
    Wakes wakes;
    tq::MessageSourceWatcher watcher(kWindow, [&] { wakes.wake(); });

    source.put('a');
    ASSERT_TRUE(wakes.waitFor(1));
    // Until the window thread has serviced its sources and rearmed, the data waiting there does
    // not wake it again: a second byte only comes with the next round.
    source.put('b');
    std::vector<tq::WindowMsg> messages;
    EXPECT_EQ(tq::serviceMessageSources(kWindow, 0, messages), 1u);
    EXPECT_EQ(wakes.count(), 1);
    watcher.rearm();
    ASSERT_TRUE(wakes.waitFor(2));
    EXPECT_EQ(tq::serviceMessageSources(kWindow, 0, messages), 1u);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].wparam, 'a');
    EXPECT_EQ(messages[1].wparam, 'b');
    EXPECT_EQ(messages[1].window, kWindow);
    watcher.rearm();

    // A source attached later is watched from the next rearm on.
    PipeSource later;
    tq::attachMessageSource(kWindow, later);
    watcher.rearm();
    later.put('c');
    ASSERT_TRUE(wakes.waitFor(3));
}

} // namespace
