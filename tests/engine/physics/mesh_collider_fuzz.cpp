// Feeds arbitrary bytes to the mesh collider reader, as a stream and as a file through a
// manager; a tree that loads is updated and written back.
#include "engine/core/resource_manager.h"
#include "engine/physics/mesh_collider.h"
#include "tests/support/temp_dir.h"

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        tq::MeshCollider mesh;
        std::istringstream in(bytes);
        if (mesh.loadFromStream(in, nullptr) == tq::ResourceState::Loaded) {
            mesh.update();
            std::ostringstream out;
            mesh.writeStream(out, nullptr);
        }
    }
    static const tq::test::TempDir dir;
    const std::string path = dir.write("input.scvp", bytes);
    tq::ResourceManager manager;
    manager.get(path);
    return 0;
}
