#include "engine/render/save_tga.h"
#include "engine/core/log.h"

#include <cstdio>
#include <memory>

namespace tq {
namespace {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

int failed(const std::string& path, const char* reason) {
    logLine("saveTGA: cannot write \"%s\": %s", path.c_str(), reason);
    return 0;
}

} // namespace

int saveTGA(uint32_t width, uint32_t height, const void* pixels, const std::string& path) {
    if (width > 0xFFFF || height > 0xFFFF)
        return failed(path, "image side above 65535");
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                                static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8), 32, 0};
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return failed(path, "cannot open the file");
    const size_t size = size_t{width} * height * 4;
    if (std::fwrite(header, 1, sizeof header, file.get()) != sizeof header ||
        (size > 0 && std::fwrite(pixels, 1, size, file.get()) != size))
        return failed(path, "short write");
    if (std::fclose(file.release()) != 0)
        return failed(path, "short write");
    return 1;
}

} // namespace tq
