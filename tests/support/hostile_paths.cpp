/*
 * Builds one specimen of each kind of path that is not a regular file and pairs it with the words
 * expected in the log. The constructor makes the entries on disk before it fills the table,
 * throwing if the FIFO or socket fails. A separate counter then tells how many log lines mention a
 * path.
 */
#include "tests/support/hostile_paths.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace tq::test {

HostilePaths::HostilePaths() {
    const std::string folder = dir_.file("folder");
    std::filesystem::create_directory(folder);
    const std::string fifo = dir_.file("fifo");
    if (mkfifo(fifo.c_str(), 0600) != 0)
        throw std::runtime_error("cannot make a FIFO");
    const std::string socketPath = dir_.file("socket");
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address and the bound of one byte less keep the path terminated.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket_, 1) != 0)
        throw std::runtime_error("cannot make a socket");
    const std::string loop = dir_.file("loop");
    // A link's target need not exist yet, so the second link can close the cycle.
    std::filesystem::create_symlink(dir_.file("loop2"), loop);
    std::filesystem::create_symlink(loop, dir_.file("loop2"));
    paths_ = {{"a folder", folder, "a directory"},
              {"a FIFO without a writer", fifo, "a FIFO"},
              {"a listening socket", socketPath, "a socket"},
              {"an endless device", "/dev/zero", "a character device"},
              {"a symbolic link loop", loop, "symbolic links"}};
}

HostilePaths::~HostilePaths() {
    if (socket_ >= 0)
        ::close(socket_);
}

int linesNaming(std::string_view log, std::string_view path) {
    int count = 0;
    size_t start = 0;
    while (start < log.size()) {
        // Each later piece starts at its own newline, so the search begins one further on: "a\nb"
        // gives "a", then "\nb".
        size_t end = log.find('\n', start + 1);
        if (end == std::string_view::npos)
            end = log.size();
        if (log.substr(start, end - start).find(path) != std::string_view::npos)
            ++count;
        start = end;
    }
    return count;
}

} // namespace tq::test
