/*
 * Turns element attributes into the vertices and triangles of five shapes. Each build reads its
 * dimensions and hands them to generate, or for the plane straight to appendGrid; the quad takes
 * none. The box joins six grids through addGrid, while the sphere and the pyramid append single
 * vertices and triangles. Apart from the quad, which fills its one channel directly, a shape must
 * end with finish, which may move channels, so pointers are looked up again after it.
 */
#include "engine/render/primitive_shapes.h"

#include <cmath>
#include <numbers>

namespace tq {
namespace {

// Here and in the two helpers below, tinyxml2 writes the result only when the attribute exists and
// parses, so otherwise the default passed in as value survives.
float floatAttribute(const tinyxml2::XMLElement* element, const char* name, float value) {
    if (element)
        element->QueryFloatAttribute(name, &value);
    return value;
}

uint32_t unsignedAttribute(const tinyxml2::XMLElement* element, const char* name, uint32_t value) {
    unsigned read = value;
    if (element)
        element->QueryUnsignedAttribute(name, &read);
    return read;
}

bool boolAttribute(const tinyxml2::XMLElement* element, const char* name, bool value) {
    if (element)
        element->QueryBoolAttribute(name, &value);
    return value;
}

float component(const Vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// One side of a box: the grid that faces out, with the box size along its U and V axes and the
// sample counts it takes for d and n. Facing in, the grid turns to the opposite orientation
// (out + 3), whose U and V axes are swapped, and keeps its sample counts.
struct CubeSide {
    int offsetAxis;  // the axis along which the side lies at the far end of the box; -1 none
    uint32_t outward;
    int axisU;
    int axisV;
    int samplesD;
    int samplesN;
};

// The sides facing +z, -z, +y, -y, +x and -x in turn. The first row reads: at the far end of z,
// orientation 0, U along y, V along x.
constexpr CubeSide kCubeSides[6] = {
    {2, 0, 1, 0, 0, 1},  {-1, 3, 0, 1, 0, 1}, {1, 1, 0, 2, 0, 2},
    {-1, 4, 2, 0, 0, 2}, {0, 2, 2, 1, 1, 2},  {-1, 5, 1, 2, 1, 2},
};

} // namespace

Quad::Quad() { generate(); }

bool Quad::build(const tinyxml2::XMLElement*) {
    generate();
    return true;
}

void Quad::generate() {
    // Drops the channels the base constructor made, or the earlier quad's; the stored pointers
    // named those, so findChannels must follow.
    clear();
    addChannel(MeshAttribute::Position, 8, 2)->values = {-1, -1, 1, -1, -1, 1, 1, 1};
    findChannels();
}

bool Cube3D::build(const tinyxml2::XMLElement* element) {
    const Vector3 size{floatAttribute(element, "sizex", 1), floatAttribute(element, "sizey", 1),
                       floatAttribute(element, "sizez", 1)};
    return generate(size, unsignedAttribute(element, "samplesx", 2), unsignedAttribute(element, "samplesy", 2),
                    unsignedAttribute(element, "samplesz", 2), boolAttribute(element, "invert", false)) > 0;
}

uint64_t Cube3D::generate(const Vector3& size, uint32_t samplesX, uint32_t samplesY, uint32_t samplesZ, bool invert) {
    const uint64_t samples[3] = {samplesX, samplesY, samplesZ};
    // Each side is checked before the total: its product is then at most 2^20, so the 32-bit
    // arithmetic of the last check cannot wrap. Sides come in pairs, so 2 samples on each axis
    // make 2 * (4 + 4 + 4) = 24 vertices.
    if (samplesX < 2 || samplesY < 2 || samplesZ < 2 || !fitsVertexLimit("cube side", samplesX, samplesY) ||
        !fitsVertexLimit("cube side", samplesX, samplesZ) || !fitsVertexLimit("cube side", samplesY, samplesZ) ||
        !fitsVertexLimit("cube", 2, samplesX * samplesY + samplesX * samplesZ + samplesY * samplesZ))
        return 0;
    const Vector3 corner = size * -0.5f;
    uint64_t triangles = 0;
    for (const CubeSide& side : kCubeSides) {
        Vector3 origin = corner;
        if (side.offsetAxis == 0)
            origin.x += size.x;
        else if (side.offsetAxis == 1)
            origin.y += size.y;
        else if (side.offsetAxis == 2)
            origin.z += size.z;
        // Facing in, side +z (0) becomes orientation 3, -z, whose U runs along x and V along y, so
        // the two extents swap with the axes. The modulo wraps -x, 5 + 3 = 8, to 2, which is +x.
        const float sizeU = component(size, invert ? side.axisV : side.axisU);
        const float sizeV = component(size, invert ? side.axisU : side.axisV);
        const uint32_t orientation = invert ? (side.outward + 3) % 6 : side.outward;
        triangles += addGrid(origin, sizeU, sizeV, static_cast<uint32_t>(samples[side.samplesD]),
                             static_cast<uint32_t>(samples[side.samplesN]), orientation);
    }
    finish();
    return triangles;
}

bool Sphere3D::build(const tinyxml2::XMLElement* element) {
    return generate(floatAttribute(element, "radius", 0.5f), unsignedAttribute(element, "stacks", 4),
                    unsignedAttribute(element, "slices", 8)) > 0;
}

uint64_t Sphere3D::generate(float radius, uint32_t stacks, uint32_t slices) {
    // Widened before 1 is added, so that the largest 32-bit count does not wrap to 0.
    if (stacks < 2 || slices < 3 || !fitsVertexLimit("sphere", uint64_t{stacks} + 1, uint64_t{slices} + 1))
        return 0;
    addChannel(MeshAttribute::UVCoord, 0, 2);
    // Adding a channel can invalidate the pointers that appendVertex writes through.
    findChannels();
    secondUvs_ = findChannel(MeshAttribute::UVCoord, 1);
    for (uint32_t i = 0; i <= stacks; ++i) {
        const double theta = i * std::numbers::pi / stacks;
        // The last column lies where the first does but has u = 1 instead of 0, so the texture
        // does not run backwards across the seam.
        for (uint32_t k = 0; k <= slices; ++k) {
            const double phi = k * 2 * std::numbers::pi / slices;
            const Vector3 d{static_cast<float>(std::cos(phi) * std::sin(theta)), static_cast<float>(std::cos(theta)),
                            static_cast<float>(std::sin(phi) * std::sin(theta))};
            appendVertex(d * radius, d,
                         {static_cast<float>(k) / static_cast<float>(slices),
                          static_cast<float>(i) / static_cast<float>(stacks)});
            secondUvs_->values.insert(secondUvs_->values.end(), {d.x, d.z});
        }
    }
    // The rows of quads between the poles; each pole row is a fan, the bottom one closing with a
    // degenerate triangle at its last column.
    const uint32_t w = slices + 1;
    uint64_t triangles = 0;
    // The indices count from 0, so the shape must hold no vertices beforehand. With 4 stacks and 8
    // slices, w is 9 and the rows give 8, 16, 16 and 9 triangles, 49 in all. The top row leaves
    // out each quad's second triangle, which would have two corners on the pole.
    for (uint32_t i = 1; i <= stacks; ++i) {
        for (uint32_t k = i == stacks ? 0 : 1; k <= slices; ++k) {
            const uint32_t j = i * w + k;
            if (i == stacks) {
                appendTriangle(j, j - w, j - w + 1);
                ++triangles;
                continue;
            }
            appendTriangle(j, j - 1, j - w - 1);
            ++triangles;
            if (i > 1) {
                appendTriangle(j, j - w - 1, j - w);
                ++triangles;
            }
        }
    }
    finish();
    secondUvs_ = findChannel(MeshAttribute::UVCoord, 1);
    return triangles;
}

bool Plane3D::build(const tinyxml2::XMLElement* element) {
    const float sizeX = floatAttribute(element, "sizex", 1);
    const float sizeY = floatAttribute(element, "sizey", 1);
    // The origin is a corner of the grid, so half of each size is taken off to centre it; sizey
    // extends along z.
    return appendGrid({-sizeX / 2, 0, -sizeY / 2}, sizeX, sizeY, unsignedAttribute(element, "samplesx", 2),
                      unsignedAttribute(element, "samplesy", 2), 1) > 0;
}

bool Pyramid3D::build(const tinyxml2::XMLElement* element) {
    return generate(floatAttribute(element, "height", 1), floatAttribute(element, "basex", 0.5f),
                    floatAttribute(element, "basey", 0.5f)) > 0;
}

uint64_t Pyramid3D::generate(float height, float baseX, float baseY) {
    // Gives the base corners' normals length 1, as each component squares to 1/3.
    const float s = 1 / std::sqrt(3.0f);
    const float x = baseX / 2;
    const float y = baseY / 2;
    appendVertex({0, 0, 0}, {0, 0, -1}, {0.5f, 0.5f});
    appendVertex({x, y, -height}, {s, s, -s}, {1, 1});
    appendVertex({x, -y, -height}, {s, -s, -s}, {1, 0});
    appendVertex({-x, y, -height}, {-s, s, -s}, {0, 1});
    appendVertex({-x, -y, -height}, {-s, -s, -s}, {0, 0});
    // For positive sizes each triangle runs counter-clockwise seen from outside: four sides, then
    // the two halves of the base.
    appendTriangle(0, 2, 1);
    appendTriangle(0, 1, 3);
    appendTriangle(0, 3, 4);
    appendTriangle(0, 4, 2);
    appendTriangle(1, 2, 4);
    appendTriangle(3, 1, 4);
    finish();
    return 6;
}

} // namespace tq
