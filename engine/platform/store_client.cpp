#include "engine/platform/store_client.h"

#include "engine/core/file_replace.h"
#include "engine/core/log.h"
#include "engine/core/regular_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tq {
namespace {

bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The file's path in the folder; empty when there is no folder or the name is refused.
std::string pathIn(const std::string& folder, std::string_view name) {
    if (!isPlainFileName(name)) {
        logLine("Remote storage: the file name \"%.*s\" is refused", static_cast<int>(name.size()), name.data());
        return {};
    }
    return folder.empty() ? std::string() : folder + "/" + std::string(name);
}

} // namespace

StoreClient& StoreClient::instance() {
    static StoreClient client;
    return client;
}

bool StoreClient::init() {
    running_ = true;
    logLine("Store client started");
    return true;
}

void StoreClient::runCallbacks() {}

void StoreClient::shutdown() {
    if (!running_.exchange(false))
        return;
    logLine("Store client shut down");
}

void StoreClient::setRemoteStorageFolder(const std::string& folder) {
    {
        LockGuard lock(mutex_);
        folder_ = folder;
    }
    if (!folder.empty())
        sweepStaleTemporaries(folder);
}

std::string StoreClient::remoteStorageFolder() const {
    LockGuard lock(mutex_);
    return folder_;
}

std::string StoreClient::pathOf(std::string_view name) const { return pathIn(remoteStorageFolder(), name); }

size_t StoreClient::fileSize(std::string_view name) const {
    const std::string path = pathOf(name);
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return 0;
    if (!S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) > kMaxFileBytes) {
        logLine("Remote storage: \"%s\" is not read (%s)", path.c_str(), describeFileProblem(path).c_str());
        return 0;
    }
    return static_cast<size_t>(info.st_size);
}

size_t StoreClient::fileRead(std::string_view name, void* buffer, size_t size) const {
    const std::string path = pathOf(name);
    FileContents contents;
    if (path.empty() || readRegularFile(path, contents) != FileReadStatus::Read)
        return 0;
    const size_t count = std::min(size, contents.bytes.size());
    std::memcpy(buffer, contents.bytes.data(), count);
    return count;
}

bool StoreClient::fileWrite(std::string_view name, const void* bytes, size_t size) {
    const std::string folder = remoteStorageFolder();
    const std::string path = pathIn(folder, name);
    if (path.empty()) {
        if (folder.empty())
            logLine("Remote storage: no folder, \"%.*s\" is not written", static_cast<int>(name.size()), name.data());
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return replaceFile(path, {std::string_view(static_cast<const char*>(bytes), size)});
}

} // namespace tq
