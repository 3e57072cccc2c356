#pragma once

#include <cstdint>
#include <string>

// Reading a file whole, safely: only regular files are read. The file is opened without
// blocking (a FIFO with no writer, a terminal), checked with fstat, and read to the size fstat
// gives, so nothing is ever sized by seeking and nothing waits on a writer that never comes.
namespace tq {

// A file's bytes and its identity on the file system (for telling two paths of one file apart).
struct FileContents {
    std::string bytes;
    uint64_t device = 0;
    uint64_t inode = 0;
};

enum class FileReadStatus : uint8_t {
    Read,
    Missing,     // no such file (or a component of the path is not a folder)
    NotRegular,  // a folder, FIFO, socket or device
    Unopenable,  // it exists but cannot be opened (permissions, a symbolic link loop)
    TooLarge,    // larger than the reader's cap
    ShortRead,   // fewer bytes than its size (it shrank while being read, or an I/O error)
};

// No resource or save file comes near this; a larger file is refused before anything is allocated.
inline constexpr uint64_t kMaxFileBytes = uint64_t{1} << 30;

// Reads the file at the path whole into contents (emptied first). Every refusal but Missing
// logs one line naming the path and what is wrong with it ("a directory", "a FIFO", ...); a
// missing file is left to the caller, which often tries another path next. A file of more than
// maxBytes is refused before anything is allocated for it: readers of files with a known
// largest size pass a cap of their own.
FileReadStatus readRegularFile(const std::string& path, FileContents& contents, uint64_t maxBytes = kMaxFileBytes);

// The same on an open descriptor (not closed here); the path only names it in the log line.
FileReadStatus readRegularFile(int fd, const std::string& path, FileContents& contents,
                               uint64_t maxBytes = kMaxFileBytes);

// Hands a file already read to every later read of the same path on this thread while it lives:
// the resource manager reads a file once to find its class, and its loader then reads the same
// bytes without opening the file again. Hand-offs nest; the innermost of a path wins.
class FileHandOff {
public:
    FileHandOff(const std::string& path, const FileContents& contents);
    ~FileHandOff();
    FileHandOff(const FileHandOff&) = delete;
    FileHandOff& operator=(const FileHandOff&) = delete;
};

// Why the file at the path cannot be read, in words for a message: "missing", "not a regular
// file (a FIFO)", "cannot be opened (Permission denied)", "larger than 65536 bytes", ... Looks
// at the path as it is now.
std::string describeFileProblem(const std::string& path, uint64_t maxBytes = kMaxFileBytes);

} // namespace tq
