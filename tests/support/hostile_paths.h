#pragma once

#include "tests/support/temp_dir.h"

#include <string>
#include <string_view>
#include <vector>

namespace tq::test {

// A path that names no regular file, and the words the reader's log line must hold for it.
struct HostilePath {
    const char* what;
    std::string path;
    const char* logged;
};

// Paths every file reader must refuse at once, with one log line naming the path, and without
// blocking: a folder, a FIFO with no writer, a listening socket, /dev/zero and a symbolic link
// loop, made in a temporary folder of their own.
class HostilePaths {
public:
    HostilePaths();
    ~HostilePaths();
    HostilePaths(const HostilePaths&) = delete;
    HostilePaths& operator=(const HostilePaths&) = delete;

    const std::vector<HostilePath>& all() const { return paths_; }

private:
    TempDir dir_;
    int socket_ = -1;
    std::vector<HostilePath> paths_;
};

// How many of the log's lines name the path.
int linesNaming(std::string_view log, std::string_view path);

} // namespace tq::test
