#pragma once

// TQ_ASSERT(condition) checks a programmer's contract: active in Debug and the sanitizer builds,
// empty in Release (NDEBUG). Bad data never reaches it: that gets a log line and a state instead.
namespace tq {

[[noreturn]] void assertionFailed(const char* condition, const char* file, int line);

} // namespace tq

#ifdef NDEBUG
#define TQ_ASSERT(condition) static_cast<void>(0)
#else
#define TQ_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : ::tq::assertionFailed(#condition, __FILE__, __LINE__))
#endif
