/*
 * Forwards the hidraw layer's calls to the system, adding nothing but the flags that nodes are
 * opened with.
 */
#include "engine/platform/hidraw_calls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tq {
namespace {

class NativeHidrawCalls final : public HidrawCalls {
public:
    // The leading :: reaches the system's function; without it the name would find this class's
    // own member.
    int open(const std::string& path) override { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
    int ioctl(int fd, unsigned long request, void* argument) override { return ::ioctl(fd, request, argument); }
    ssize_t read(int fd, void* buffer, size_t size) override { return ::read(fd, buffer, size); }
    int close(int fd) override { return ::close(fd); }
};

} // namespace

HidrawCalls& HidrawCalls::native() {
    static NativeHidrawCalls calls;
    return calls;
}

} // namespace tq
