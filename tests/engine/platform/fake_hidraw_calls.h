#pragma once

#include "engine/platform/hidraw_calls.h"

#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tq::test {

// Device nodes that the test plays. Opening a node the test described gives one end of a
// SOCK_SEQPACKET socket pair, which keeps each write apart as a hidraw node keeps each report
// apart; the test writes reports into the other end (peer) or closes it to hang up. The node
// answers the descriptor and name requests from its description, and may refuse to open, to
// answer, or to be read, with an error of the test's choice.
class FakeHidrawCalls : public HidrawCalls {
public:
    struct Node {
        std::string product;
        std::vector<uint8_t> descriptor;
        int openError = 0;
        int ioctlError = 0;
        int readError = 0;
    };

    ~FakeHidrawCalls() override {
        for (const auto& [path, fd] : peers_)
            ::close(fd);
    }

    void describe(const std::string& path, Node node) {
        std::lock_guard lock(mutex_);
        nodes_[path] = std::move(node);
    }
    Node& node(const std::string& path) {
        std::lock_guard lock(mutex_);
        return nodes_[path];
    }
    // The test's end of the node as last opened; -1 before.
    int peer(const std::string& path) {
        std::lock_guard lock(mutex_);
        const auto found = peers_.find(path);
        return found == peers_.end() ? -1 : found->second;
    }
    bool send(const std::string& path, const std::vector<uint8_t>& report) {
        return ::write(peer(path), report.data(), report.size()) == static_cast<ssize_t>(report.size());
    }
    void hangUp(const std::string& path) {
        std::lock_guard lock(mutex_);
        ::close(peers_[path]);
        peers_.erase(path);
    }
    int openCount(const std::string& path) {
        std::lock_guard lock(mutex_);
        return opens_[path];
    }

    int open(const std::string& path) override {
        std::lock_guard lock(mutex_);
        ++opens_[path];
        const auto found = nodes_.find(path);
        if (found == nodes_.end() || found->second.openError)
            return fail(found == nodes_.end() ? ENOENT : found->second.openError);
        int pair[2] = {-1, -1};
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0)
            return -1;
        if (peers_.count(path))
            ::close(peers_[path]);
        peers_[path] = pair[1];
        paths_[pair[0]] = path;
        return pair[0];
    }

    int ioctl(int fd, unsigned long request, void* argument) override {
        std::lock_guard lock(mutex_);
        const Node* node = nodeOf(fd);
        if (!node)
            return fail(EBADF);
        if (node->ioctlError)
            return fail(node->ioctlError);
        if (request == HIDIOCGRDESCSIZE) {
            *static_cast<int*>(argument) = static_cast<int>(node->descriptor.size());
            return 0;
        }
        if (request == HIDIOCGRDESC) {
            auto* out = static_cast<hidraw_report_descriptor*>(argument);
            std::copy_n(node->descriptor.begin(), std::min<size_t>(out->size, node->descriptor.size()), out->value);
            return 0;
        }
        if (_IOC_TYPE(request) == 'H' && _IOC_NR(request) == _IOC_NR(HIDIOCGRAWNAME(0))) {
            const size_t room = _IOC_SIZE(request);
            const size_t n = std::min(room - 1, node->product.size());
            std::memcpy(argument, node->product.data(), n);
            static_cast<char*>(argument)[n] = '\0';
            return static_cast<int>(n + 1);
        }
        return fail(ENOTTY);
    }

    ssize_t read(int fd, void* buffer, size_t size) override {
        {
            std::lock_guard lock(mutex_);
            const Node* node = nodeOf(fd);
            if (node && node->readError)
                return fail(node->readError);
        }
        return ::read(fd, buffer, size);
    }

    int close(int fd) override {
        std::lock_guard lock(mutex_);
        paths_.erase(fd);
        return ::close(fd);
    }

private:
    static int fail(int error) {
        errno = error;
        return -1;
    }
    const Node* nodeOf(int fd) const {
        const auto path = paths_.find(fd);
        if (path == paths_.end())
            return nullptr;
        const auto node = nodes_.find(path->second);
        return node == nodes_.end() ? nullptr : &node->second;
    }

    std::mutex mutex_;
    std::map<std::string, Node> nodes_;
    std::map<std::string, int> peers_;
    std::map<int, std::string> paths_;
    std::map<std::string, int> opens_;
};

} // namespace tq::test
