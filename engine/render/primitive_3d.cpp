/*
 * Builds grid geometry into the channels of a mesh. The constructor creates the channels, addGrid
 * appends vertices and triangles through cached channel pointers, and finish derives tangents and
 * looks the pointers up again. That last step matters because adding channels can move the list
 * the pointers lead into.
 */
#include "engine/render/primitive_3d.h"
#include "engine/core/log.h"


namespace tq {
namespace {

// Where a grid's vertex (i, j) lies: origin + u * (i * stepU) + v * (j * stepV).
struct GridFrame {
    Vector3 normal;
    Vector3 u;
    Vector3 v;
};

constexpr Vector3 kX{1, 0, 0};
constexpr Vector3 kY{0, 1, 0};
constexpr Vector3 kZ{0, 0, 1};

// In each case the cross product of v and u is the normal, which the winding in addGrid relies on.
// Numbers without a case of their own, 1 among them, give the upward grid with normal +Y.
GridFrame gridFrame(uint32_t orientation) {
    switch (orientation) {
    case 0: return {kZ, kY, kX};
    case 2: return {kX, kZ, kY};
    case 3: return {-kZ, kX, kY};
    case 4: return {-kY, kZ, kX};
    case 5: return {-kX, kY, kZ};
    default: return {kY, kX, kZ};
    }
}

} // namespace

Primitive3D::Primitive3D() {
    addChannel(MeshAttribute::Position, 0, 3);
    addChannel(MeshAttribute::Normal, 0, 3);
    addChannel(MeshAttribute::UVCoord, 0, 2);
    uintChannels.push_back({MeshAttribute::FaceIndex, 3, {}});
    // Last, since each addChannel above may move the channels added before it.
    findChannels();
}

bool Primitive3D::build(const tinyxml2::XMLElement*) { return false; }

uint64_t Primitive3D::appendGrid(const Vector3& origin, float sizeU, float sizeV, uint32_t samplesU,
                                 uint32_t samplesV, uint32_t orientation) {
    const uint64_t triangles = addGrid(origin, sizeU, sizeV, samplesU, samplesV, orientation);
    // When nothing was added, finish is skipped, as it would append further tangent channels.
    if (triangles > 0)
        finish();
    return triangles;
}

uint64_t Primitive3D::addGrid(const Vector3& origin, float sizeU, float sizeV, uint32_t samplesU, uint32_t samplesV,
                              uint32_t orientation) {
    const uint32_t d = samplesU;
    const uint32_t n = samplesV;
    // Two samples a side are the least that make a cell; they also keep d - 1 and n - 1 from being
    // zero as divisors below.
    if (d < 2 || n < 2 || !positions_ || !normals_ || !uvs_ || !faces_ || !fitsVertexLimit("grid", d, n))
        return 0;
    const float stepU = sizeU / static_cast<float>(d - 1);
    const float stepV = sizeV / static_cast<float>(n - 1);
    const GridFrame frame = gridFrame(orientation);
    // Taken before the first vertex is appended, so that the new indices start behind the vertices
    // already there.
    const uint32_t base = vertexCount();
    positions_->values.reserve(positions_->values.size() + size_t{3} * d * n);
    faces_->values.reserve(faces_->values.size() + size_t{6} * (d - 1) * (n - 1));
    for (uint32_t j = 0; j < n; ++j) {
        for (uint32_t i = 0; i < d; ++i) {
            const Vector3 position = origin + frame.u * (static_cast<float>(i) * stepU) +
                                     frame.v * (static_cast<float>(j) * stepV);
            appendVertex(position, frame.normal,
                         {static_cast<float>(i) / static_cast<float>(d - 1),
                          static_cast<float>(j) / static_cast<float>(n - 1)});
        }
    }
    for (uint32_t j = 0; j + 1 < n; ++j) {
        for (uint32_t i = 1; i < d; ++i) {
            // The cell's far corner in u on row j. For d = 3, n = 2 and base 0, the first cell has
            // v = 1 and gives (1, 0, 3) and (1, 3, 4); the next has v = 2 and gives (2, 1, 4) and
            // (2, 4, 5). With positive sizes both wind counter-clockwise seen from the normal's
            // side.
            const uint32_t v = base + j * d + i;
            appendTriangle(v, v - 1, v + d - 1);
            appendTriangle(v, v + d - 1, v + d);
        }
    }
    return uint64_t{2} * (d - 1) * (n - 1);
}

void Primitive3D::appendTriangle(uint32_t a, uint32_t b, uint32_t c) {
    faces_->values.insert(faces_->values.end(), {a, b, c});
}

void Primitive3D::finish() {
    generateNormalsAndTangents();
    findChannels();
}

bool Primitive3D::fitsVertexLimit(const char* shape, uint64_t d, uint64_t n) {
    // Each factor is tested before the product, which could wrap: 2^32 x 2^32 would come out as 0
    // in 64 bits and pass.
    if (d <= kMaxVertices && n <= kMaxVertices && d * n <= kMaxVertices)
        return true;
    logLine("Primitive3D: a %s of %llu x %llu vertices is beyond %llu; nothing generated", shape,
                static_cast<unsigned long long>(d), static_cast<unsigned long long>(n),
                static_cast<unsigned long long>(kMaxVertices));
    return false;
}

// The three channels must grow together, because one index picks the same vertex in all of them.
void Primitive3D::appendVertex(const Vector3& position, const Vector3& normal, const Vector2& uv) {
    positions_->values.insert(positions_->values.end(), {position.x, position.y, position.z});
    normals_->values.insert(normals_->values.end(), {normal.x, normal.y, normal.z});
    uvs_->values.insert(uvs_->values.end(), {uv.x, uv.y});
}

uint32_t Primitive3D::vertexCount() const {
    return positions_ ? static_cast<uint32_t>(positions_->values.size() / 3) : 0;
}

void Primitive3D::findChannels() {
    positions_ = positionChannel();
    normals_ = normalChannel();
    uvs_ = findChannel(MeshAttribute::UVCoord, 0);
    faces_ = faceIndexChannel();
}

} // namespace tq
