#pragma once

#include "engine/platform/window_message.h"

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tq {

// Something besides the display that has messages for a window: descriptors to wait on, and what
// their readiness means. A window services its sources on its own thread whenever its message
// queue runs dry, and its wait for the display ends when one of their descriptors becomes
// readable (see MessageSourceWatcher).
class MessageSource {
public:
    virtual ~MessageSource() = default;
    // Any thread. Appends the descriptors to wait on for reading.
    virtual void watchedDescriptors(std::vector<int>& out) = 0;
    // Window thread. ready holds the descriptors watchedDescriptors gave just before, each with
    // what poll found on it; reads what is ready and appends the messages it makes. Their window
    // is filled in afterwards.
    virtual void service(std::span<const pollfd> ready, std::vector<WindowMsg>& out) = 0;
};

// Any thread. A source serves one window; attaching it again moves it. A source detaches itself
// before it goes.
void attachMessageSource(WindowHandle window, MessageSource& source);
void detachMessageSource(MessageSource& source);
bool hasMessageSources(WindowHandle window);

// Any thread. Sources call it when the descriptors they watch change, so that a wait on the old
// ones starts again; the count grows with every change and attachment.
void noteMessageSourceChange();
uint64_t messageSourceVersion();

// Any thread. The descriptors of the window's sources.
std::vector<int> messageSourceDescriptors(WindowHandle window);

// Window thread. Polls the window's sources for at most timeoutMs (0: only what is ready now),
// services those with a ready descriptor and appends their messages, addressed to the window.
// Returns how many it appended.
size_t serviceMessageSources(WindowHandle window, int timeoutMs, std::vector<WindowMsg>& out);

} // namespace tq
