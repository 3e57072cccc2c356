#pragma once

#include <mutex>

// Clang's thread-safety analysis: which lock guards which member, which functions need or must not
// hold it. The clang build checks them with -Werror=thread-safety; under gcc they are empty.
#if defined(__clang__)
#define TQ_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TQ_THREAD_ANNOTATION(x)
#endif

#define TQ_CAPABILITY(name) TQ_THREAD_ANNOTATION(capability(name))
#define TQ_SCOPED_CAPABILITY TQ_THREAD_ANNOTATION(scoped_lockable)
#define TQ_GUARDED_BY(lock) TQ_THREAD_ANNOTATION(guarded_by(lock))
#define TQ_PT_GUARDED_BY(lock) TQ_THREAD_ANNOTATION(pt_guarded_by(lock))
#define TQ_REQUIRES(...) TQ_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define TQ_REQUIRES_SHARED(...) TQ_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define TQ_EXCLUDES(...) TQ_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define TQ_ACQUIRE(...) TQ_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define TQ_ACQUIRE_SHARED(...) TQ_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define TQ_RELEASE(...) TQ_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TQ_RELEASE_SHARED(...) TQ_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define TQ_RELEASE_GENERIC(...) TQ_THREAD_ANNOTATION(release_generic_capability(__VA_ARGS__))
#define TQ_TRY_ACQUIRE(...) TQ_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define TQ_RETURN_CAPABILITY(x) TQ_THREAD_ANNOTATION(lock_returned(x))
#define TQ_NO_THREAD_SAFETY_ANALYSIS TQ_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace tq {

// A std::mutex the analysis knows as a lock. Also a BasicLockable, so std::condition_variable_any
// waits on it.
class TQ_CAPABILITY("mutex") Mutex {
public:
    void lock() TQ_ACQUIRE() { mutex_.lock(); }
    void unlock() TQ_RELEASE() { mutex_.unlock(); }
    bool try_lock() TQ_TRY_ACQUIRE(true) { return mutex_.try_lock(); }
    // For condition variables that need the standard mutex itself.
    std::mutex& native() { return mutex_; }

private:
    std::mutex mutex_;
};

// Holds a Mutex for its scope.
class TQ_SCOPED_CAPABILITY LockGuard {
public:
    explicit LockGuard(Mutex& mutex) TQ_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~LockGuard() TQ_RELEASE() { mutex_.unlock(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    Mutex& mutex_;
};

// Holds a Mutex for its scope but may let it go and take it again (for condition variables).
class TQ_SCOPED_CAPABILITY UniqueLock {
public:
    explicit UniqueLock(Mutex& mutex) TQ_ACQUIRE(mutex) : lock_(mutex.native()) {}
    ~UniqueLock() TQ_RELEASE() {}
    void unlock() TQ_RELEASE() { lock_.unlock(); }
    void lock() TQ_ACQUIRE() { lock_.lock(); }
    // The standard lock, for std::condition_variable::wait.
    std::unique_lock<std::mutex>& native() { return lock_; }

private:
    std::unique_lock<std::mutex> lock_;
};

} // namespace tq
