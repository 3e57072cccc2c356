#pragma once

#include "engine/core/thread_annotations.h"
#include "engine/platform/window_message.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <thread>

namespace tq {

// Ends a window thread's wait for the display when one of the window's message sources has
// something to read. The display is shared with other threads whose round trips may take the
// window's events off the connection, so the window thread cannot wait on the connection's
// descriptor itself; it waits in the display, and a thread of the watcher's own polls the
// sources' descriptors and calls wake (which sends the window an event). After a wake the thread
// waits until the window thread has serviced the sources and calls rearm.
class MessageSourceWatcher {
public:
    MessageSourceWatcher(WindowHandle window, std::function<void()> wake);
    // Stops the thread and joins it.
    ~MessageSourceWatcher();
    MessageSourceWatcher(const MessageSourceWatcher&) = delete;
    MessageSourceWatcher& operator=(const MessageSourceWatcher&) = delete;

    // Window thread, after servicing the sources: lets the thread poll again, with the
    // descriptors as they are now when they changed since it last took them.
    void rearm();

private:
    void run();
    bool waitForRearm();
    void interruptPoll() const;

    const WindowHandle window_;
    const std::function<void()> wake_;
    int interrupt_ = -1;  // an eventfd that ends the thread's poll
    std::atomic<uint64_t> polledVersion_{0};
    Mutex mutex_;
    std::condition_variable rearmed_;
    bool armed_ TQ_GUARDED_BY(mutex_) = false;
    bool stopping_ TQ_GUARDED_BY(mutex_) = false;
    std::thread thread_;
};

} // namespace tq
