#pragma once

#include "engine/core/vector.h"
#include "engine/render/mesh_data.h"

#include <cstdint>

namespace tq {

// A shape generated in code as mesh data, to be uploaded into a vertex array and then dropped.
// A new primitive holds four empty channels: float positions {3}, float normals {3}, float
// texture coordinates {2} and uint face indices {3}. Vertices are stored in generation order.
// Shapes are created by name (read_primitive.h); they are not resource types of their own.
class Primitive3D : public MeshData {
public:
    // The most vertices one shape may make: sample counts come from data files, and a shape
    // beyond this is refused with a log line instead of taking the memory.
    static constexpr uint64_t kMaxVertices = uint64_t{1} << 20;

    Primitive3D();

    // Generates the shape that the element's attributes describe; true when something was
    // generated. The base generates nothing.
    virtual bool build(const tinyxml2::XMLElement* element);

    // Appends a d x n grid of vertices (d = samplesU along U, n = samplesV along V) at the origin,
    // spanning sizeU by sizeV, oriented by `orientation` (0 to 5: normal +z, +y, +x, -z, -y, -x;
    // others as 1), with triangles counter-clockwise seen from the normal's side, then finishes.
    // Returns the triangles appended: 0 with fewer than 2 samples on an axis.
    uint64_t appendGrid(const Vector3& origin, float sizeU, float sizeV, uint32_t samplesU, uint32_t samplesV,
                        uint32_t orientation);
    void appendTriangle(uint32_t a, uint32_t b, uint32_t c);
    // Generates tangents (and normals when missing) and looks the channels up again.
    void finish();

    // The channels by role; null when the shape holds none. Valid until channels are added.
    MeshChannel* positions() const { return positions_; }
    MeshChannel* normals() const { return normals_; }
    MeshChannel* uvs() const { return uvs_; }
    MeshUintChannel* faces() const { return faces_; }

protected:
    // Whether a shape of d x n vertices stays within kMaxVertices; logs when it does not.
    static bool fitsVertexLimit(const char* shape, uint64_t d, uint64_t n);

    // The grid without finishing, its indices counted from the vertices already held, so that
    // grids join into one shape.
    uint64_t addGrid(const Vector3& origin, float sizeU, float sizeV, uint32_t samplesU, uint32_t samplesV,
                     uint32_t orientation);
    void appendVertex(const Vector3& position, const Vector3& normal, const Vector2& uv);
    uint32_t vertexCount() const;
    void findChannels();

    MeshChannel* positions_ = nullptr;
    MeshChannel* normals_ = nullptr;
    MeshChannel* uvs_ = nullptr;
    MeshUintChannel* faces_ = nullptr;
};

} // namespace tq
