// Feeds arbitrary bytes to the mesh data readers (binary body and XML) and the mesh surface
// reader, then uses whatever was read: normals and tangents generated from the mesh, the
// surface's sections merged into draw groups, and both written back.
#include "engine/render/mesh_culling_record.h"
#include "engine/render/mesh_data.h"
#include "engine/render/mesh_surface.h"

#include <cstdint>
#include <sstream>
#include <string>

namespace {

void useMesh(tq::MeshData& mesh) {
    mesh.generateNormalsAndTangents();
    std::ostringstream out;
    mesh.saveToStream(out, false, nullptr);
}

void collectNodes(const tq::MeshSurfaceNode& node, tq::MeshCullingRecord& record) {
    record.nodes.push_back(&node);
    for (const auto& child : node.children)
        collectNodes(*child, record);
}

void useSurface(tq::MeshSurface& surface) {
    tq::MeshCullingRecord record;
    collectNodes(surface, record);
    tq::mergeMeshDrawGroups(record);
    std::ostringstream out;
    surface.saveToStream(out, false, nullptr);
}

// The bytes as a body behind the tag's header, and as a whole file carrying its own header.
template <class T, class Use>
void readBinary(const std::string& tag, const std::string& bytes, Use use) {
    for (const std::string& file : {tag + '\0' + bytes, bytes}) {
        T resource;
        std::istringstream in(file);
        resource.loadFromStream(in, nullptr);
        use(resource);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    readBinary<tq::MeshData>("LMVA", bytes, useMesh);
    readBinary<tq::MeshSurface>("SRFM", bytes, useSurface);

    tinyxml2::XMLDocument document;
    if (document.Parse(bytes.data(), bytes.size()) == tinyxml2::XML_SUCCESS) {
        tq::MeshData mesh;
        mesh.loadFromXml(document.RootElement(), nullptr);
        useMesh(mesh);
    }
    return 0;
}
