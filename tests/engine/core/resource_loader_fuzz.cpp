// Feeds arbitrary bytes, as a file, to the file loaders: directly to a binary and an XML kind,
// and through a keyed manager, which picks any registered class (the test kinds, resource
// libraries, string tables, plain XML) from the bytes and resolves the references they make.
#include "engine/core/resource_manager.h"
#include "tests/engine/core/test_resource_kinds.h"
#include "tests/support/temp_dir.h"

#include <cstdint>
#include <cstdio>

namespace {

const char kKey[] = "FUZZKEY1";  // with its zero byte: 9 bytes

bool writeInput(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tq::test::TempDir dir;
    static const std::string path = dir.file("input");
    if (!writeInput(path, data, size))
        return 0;
    {
        tq::test::TestBlob blob;
        blob.loadFromFile(path, nullptr);
    }
    {
        tq::test::TestWidget widget;
        widget.loadFromFile(path, nullptr);
    }
    tq::ResourceManager manager;
    manager.setXmlKey(kKey, sizeof kKey);
    if (tq::Resource* resource = manager.get(path))
        resource->reload(tq::ResourceState::LoadRequested, nullptr);
    manager.getXmlDocument(path, kKey, sizeof kKey, true, true);
    return 0;
}
