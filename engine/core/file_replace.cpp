#include "engine/core/file_replace.h"

#include "engine/core/log.h"
#include "engine/core/resource_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace tq {
namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr size_t kTemporaryUnique = 6;  // the characters mkstemp fills in

// When this process started, on the clock that dates files: taken during static initialisation.
const timespec kProcessStart = [] {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}();

bool before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Makes the rename itself durable: without it a crash may bring back the old directory entry.
bool syncFolderOf(const std::string& path) {
    const std::string folder = directoryOfPath(path);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool failed(const std::string& path, const char* step, int error) {
    logLine("Save of \"%s\" failed (%s: %s); the previous file is kept", path.c_str(), step, std::strerror(error));
    return false;
}

// A name of the form "<something>.tmp-XXXXXX".
bool isTemporaryName(std::string_view name) {
    const size_t tail = kTemporaryMark.size() + kTemporaryUnique;
    return name.size() > tail && name.substr(name.size() - tail, kTemporaryMark.size()) == kTemporaryMark;
}

// Deep enough for any folder the game makes; a deeper tree is no save of ours.
constexpr int kMaxSweepDepth = 16;

// Sweeps the open folder (the descriptor is closed here) and the folders below it, never
// following a link.
int sweepFolder(int folderFd, const std::string& shown, int depth) {
    DIR* dir = ::fdopendir(folderFd);
    if (!dir) {
        ::close(folderFd);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        struct stat info {};
        if (name == "." || name == ".." || ::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode) && depth < kMaxSweepDepth) {
            const int below = ::openat(folderFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (below >= 0)
                removed += sweepFolder(below, shown + "/" + entry->d_name, depth + 1);
            continue;
        }
        if (!isTemporaryName(name) || !S_ISREG(info.st_mode) || !before(info.st_mtim, kProcessStart) ||
            ::unlinkat(folderFd, entry->d_name, 0) != 0)
            continue;
        logLine("Removed \"%s/%s\", left by an interrupted save", escapeForLog(shown).c_str(),
                escapeForLog(name).c_str());
        ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace

bool replaceFile(const std::string& path, std::initializer_list<std::string_view> pieces) {
    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    // A device or FIFO in the target's place is not ours to replace with a file.
    if (exists && !S_ISREG(old.st_mode))
        return failed(path, "the target is not a regular file", EINVAL);
    std::string temporary = path + std::string(kTemporaryMark) + std::string(kTemporaryUnique, 'X');
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return failed(path, "create a temporary file", errno);
    const mode_t mode = exists ? (old.st_mode & 07777) : 0644;
    const char* step = nullptr;
    for (const std::string_view piece : pieces)
        if (!step && !writeAll(fd, piece))
            step = "write";
    if (!step && ::fchmod(fd, mode) != 0)
        step = "set permissions";
    if (!step && ::fsync(fd) != 0)
        step = "sync";
    int error = errno;
    if (::close(fd) != 0 && !step) {
        step = "close";
        error = errno;
    }
    if (!step && std::rename(temporary.c_str(), path.c_str()) != 0) {
        step = "rename";
        error = errno;
    }
    if (step) {
        ::unlink(temporary.c_str());
        return failed(path, step, error);
    }
    if (!syncFolderOf(path))
        logLine("Save of \"%s\": its folder could not be synced", path.c_str());
    return true;
}

int sweepStaleTemporaries(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? 0 : sweepFolder(fd, folder, 0);
}

} // namespace tq
