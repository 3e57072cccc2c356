/*
 * Keeps a process-wide list of which message source serves which window, and polls a window's
 * sources for messages. Servicing takes a snapshot of sources and descriptors under the registry
 * mutex, polls it unlocked, then locks again to call the sources that are ready and still
 * attached. A version counter, raised on every attach, detach or reported descriptor change, lets
 * a thread waiting on an older set notice that it is stale.
 */
#include "engine/platform/message_source.h"

#include "engine/core/thread_annotations.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace tq {
namespace {

struct Attached {
    WindowHandle window;
    MessageSource* source;
};

struct Registry {
    Mutex mutex;
    std::vector<Attached> sources TQ_GUARDED_BY(mutex);
    // Atomic and outside the mutex, so a source can report a change from inside a call made with
    // the mutex held.
    std::atomic<uint64_t> version{0};
};

// Never destroyed: sources owned by other statics detach themselves while the process ends.
Registry& registry() {
    static Registry* const shared = new Registry;
    return *shared;
}

// The descriptors of each source of the window, one after another.
struct Gathered {
    std::vector<MessageSource*> sources;
    std::vector<size_t> counts;
    std::vector<pollfd> fds;
};

// Calls watchedDescriptors with the registry mutex held, so a source must not attach or detach
// from there: that takes the same mutex and would alter the list during the loop.
Gathered gather(WindowHandle window) {
    Registry& r = registry();
    Gathered out;
    std::vector<int> fds;
    LockGuard lock(r.mutex);
    for (const Attached& a : r.sources) {
        if (a.window != window)
            continue;
        fds.clear();
        a.source->watchedDescriptors(fds);
        out.sources.push_back(a.source);
        out.counts.push_back(fds.size());
        for (int fd : fds)
            out.fds.push_back({fd, POLLIN, 0});
    }
    return out;
}

} // namespace

void attachMessageSource(WindowHandle window, MessageSource& source) {
    Registry& r = registry();
    {
        LockGuard lock(r.mutex);
        // Dropping any earlier entry first keeps one entry per source, which is how attaching
        // again moves it.
        std::erase_if(r.sources, [&](const Attached& a) { return a.source == &source; });
        r.sources.push_back({window, &source});
    }
    // Counted after the list has changed, so whoever sees the new version also finds the new list.
    noteMessageSourceChange();
}

void detachMessageSource(MessageSource& source) {
    Registry& r = registry();
    {
        LockGuard lock(r.mutex);
        std::erase_if(r.sources, [&](const Attached& a) { return a.source == &source; });
    }
    noteMessageSourceChange();
}

bool hasMessageSources(WindowHandle window) {
    Registry& r = registry();
    LockGuard lock(r.mutex);
    return std::any_of(r.sources.begin(), r.sources.end(), [window](const Attached& a) { return a.window == window; });
}

void noteMessageSourceChange() { registry().version.fetch_add(1); }

uint64_t messageSourceVersion() { return registry().version.load(); }

std::vector<int> messageSourceDescriptors(WindowHandle window) {
    std::vector<int> out;
    for (const pollfd& p : gather(window).fds)
        out.push_back(p.fd);
    return out;
}

size_t serviceMessageSources(WindowHandle window, int timeoutMs, std::vector<WindowMsg>& out) {
    Gathered g = gather(window);
    if (g.sources.empty())
        return 0;
    int ready = 0;
    // Runs without the mutex, so other threads can attach and detach during a long timeout.
    do
        ready = poll(g.fds.data(), g.fds.size(), timeoutMs);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return 0;
    const size_t before = out.size();
    Registry& r = registry();
    // Held while the sources are serviced, so a detach on another thread waits until service
    // returns. service itself must not attach or detach.
    LockGuard lock(r.mutex);
    size_t first = 0;
    // The step also runs for skipped sources, keeping the slices aligned: counts of 2, 0 and 1
    // start at 0, 2 and 2.
    for (size_t i = 0; i < g.sources.size(); first += g.counts[i++]) {
        const std::span<const pollfd> mine(g.fds.data() + first, g.counts[i]);
        const bool anyReady = std::any_of(mine.begin(), mine.end(), [](const pollfd& p) { return p.revents != 0; });
        // A source detached while the poll ran is no longer this window's.
        const bool attached = std::any_of(r.sources.begin(), r.sources.end(),
                                          [&](const Attached& a) { return a.source == g.sources[i] && a.window == window; });
        if (anyReady && attached)
            g.sources[i]->service(mine, out);
    }
    // Starts at the old size, so messages already in out keep their window.
    for (size_t m = before; m < out.size(); ++m)
        out[m].window = window;
    return out.size() - before;
}

} // namespace tq
