#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace tq {

// The system calls the hidraw layer makes on device nodes, so that tests can stand in for the
// nodes. Each returns what the call returns and leaves errno as the call left it.
class HidrawCalls {
public:
    virtual ~HidrawCalls() = default;

    // The process's real calls.
    static HidrawCalls& native();

    // Opens an existing node for reading, without blocking and closed on exec; never creates one.
    virtual int open(const std::string& path) = 0;
    virtual int ioctl(int fd, unsigned long request, void* argument) = 0;
    virtual ssize_t read(int fd, void* buffer, size_t size) = 0;
    virtual int close(int fd) = 0;
};

} // namespace tq
