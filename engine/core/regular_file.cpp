/*
 * Reads whole files into memory once fstat has shown the open descriptor to be a regular file
 * within the size cap. The overload taking only a path first searches a per-thread stack of
 * handed-off contents, and without a match opens the path and passes the descriptor to the other
 * overload. Refusals are logged and returned through one helper, while a missing path returns
 * silently.
 */
#include "engine/core/regular_file.h"

#include "engine/core/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace tq {
namespace {

std::string notRegular(mode_t mode) {
    const char* kind = S_ISDIR(mode)    ? "a directory"
                       : S_ISFIFO(mode) ? "a FIFO"
                       : S_ISSOCK(mode) ? "a socket"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                                        : "of an unknown kind";
    return std::string("not a regular file (") + kind + ")";
}

std::string cannotOpen(int error) { return std::string("cannot be opened (") + std::strerror(error) + ")"; }

std::string tooLarge(uint64_t maxBytes) { return "larger than " + std::to_string(maxBytes) + " bytes"; }

FileReadStatus refuse(const std::string& path, FileReadStatus status, const std::string& problem) {
    logLine("File \"%s\" refused: %s", path.c_str(), problem.c_str());
    return status;
}

bool isMissing(int error) { return error == ENOENT || error == ENOTDIR; }

// The files handed off on this thread, innermost last.
thread_local std::vector<std::pair<const std::string*, const FileContents*>> handedOff;

// Paths are compared as text, so another spelling of the same file does not match and is read from
// disk.
const FileContents* handedOffFile(const std::string& path) {
    for (auto it = handedOff.rbegin(); it != handedOff.rend(); ++it)
        if (*it->first == path)
            return it->second;
    return nullptr;
}

// Reads the file's first size bytes, wherever the descriptor stands; false when the file ends
// first or fails.
bool readExactly(int fd, char* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        // A call may return fewer bytes than asked: if 10 are wanted and 4 arrive, done becomes 4
        // and the next call asks for 6 from offset 4. A call interrupted by a signal is repeated
        // with done unchanged.
        const ssize_t n = ::pread(fd, bytes + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

FileHandOff::FileHandOff(const std::string& path, const FileContents& contents) {
    // Only the addresses are stored, so the path and the contents must both outlive this object.
    handedOff.emplace_back(&path, &contents);
}

// Drops the newest entry without looking at it, so hand-offs must end in the reverse of their
// order of creation and on the same thread, as scoped locals do.
FileHandOff::~FileHandOff() { handedOff.pop_back(); }

FileReadStatus readRegularFile(const std::string& path, FileContents& contents, uint64_t maxBytes) {
    if (const FileContents* handed = handedOffFile(path)) {
        // The cap is applied again because the read that produced these bytes may have had a
        // larger one.
        if (handed->bytes.size() > maxBytes)
            return refuse(path, FileReadStatus::TooLarge, tooLarge(maxBytes));
        contents = *handed;
        return FileReadStatus::Read;
    }
    contents = {};
    // Non-blocking, so that a FIFO without a writer opens at once and fstat can refuse it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Saved at once, as the stat below may overwrite errno before the message is built.
        const int error = errno;
        if (isMissing(error))
            return FileReadStatus::Missing;
        // A socket cannot be opened at all: name it by what it is.
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            return refuse(path, FileReadStatus::NotRegular, notRegular(info.st_mode));
        return refuse(path, FileReadStatus::Unopenable, cannotOpen(error));
    }
    const FileReadStatus status = readRegularFile(fd, path, contents, maxBytes);
    ::close(fd);
    return status;
}

FileReadStatus readRegularFile(int fd, const std::string& path, FileContents& contents, uint64_t maxBytes) {
    contents = {};
    struct stat info {};
    // Asks about the descriptor, not the path, so the file checked is the file read even if the
    // path is replaced meanwhile.
    if (::fstat(fd, &info) != 0)
        return refuse(path, FileReadStatus::Unopenable, cannotOpen(errno));
    if (!S_ISREG(info.st_mode))
        return refuse(path, FileReadStatus::NotRegular, notRegular(info.st_mode));
    const auto size = static_cast<uint64_t>(info.st_size);
    if (size > maxBytes)
        return refuse(path, FileReadStatus::TooLarge, tooLarge(maxBytes));
    contents.bytes.resize(static_cast<size_t>(size));
    // An empty file asks for 0 bytes and so counts as Read. After a failure the partly filled
    // buffer is emptied, and the device and inode stay 0.
    if (!readExactly(fd, contents.bytes.data(), contents.bytes.size())) {
        contents.bytes.clear();
        return refuse(path, FileReadStatus::ShortRead, "shorter than its size, or unreadable");
    }
    contents.device = static_cast<uint64_t>(info.st_dev);
    contents.inode = static_cast<uint64_t>(info.st_ino);
    return FileReadStatus::Read;
}

std::string describeFileProblem(const std::string& path, uint64_t maxBytes) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return isMissing(errno) ? "missing" : cannotOpen(errno);
    if (!S_ISREG(info.st_mode))
        return notRegular(info.st_mode);
    if (static_cast<uint64_t>(info.st_size) > maxBytes)
        return tooLarge(maxBytes);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return cannotOpen(errno);
    ::close(fd);
    // The file passed each check and opened, so what is left is a failed read, or a file that has
    // changed since.
    return "cannot be read whole";
}

} // namespace tq
