#pragma once

#include "engine/render/primitive_3d.h"

namespace tq {

// The built-in shapes. Each reads its dimensions from the attributes of a "primitive" element
// (an absent or unreadable attribute keeps the default); too few samples, stacks or slices
// generate nothing, and build then returns false.

// A screen-filling quad for a triangle strip: only a 2-component position channel with
// (-1, -1), (1, -1), (-1, 1), (1, 1). Made on construction and again by build.
class Quad : public Primitive3D {
public:
    Quad();
    // Always true.
    bool build(const tinyxml2::XMLElement* element) override;

private:
    void generate();
};

// A box centred on the origin, each side a grid ("sizex", "sizey", "sizez", default 1;
// "samplesx", "samplesy", "samplesz", default 2), facing out, or in with "invert".
class Cube3D : public Primitive3D {
public:
    bool build(const tinyxml2::XMLElement* element) override;
    // Returns the triangles generated.
    uint64_t generate(const Vector3& size, uint32_t samplesX, uint32_t samplesY, uint32_t samplesZ, bool invert);
};

// A sphere of "radius" (default 0.5) from "stacks" rows (default 4, at least 2) of "slices"
// columns (default 8, at least 3), with the seam column doubled. Row 0 is the +y pole. Its
// second texture-coordinate set is the direction's x and z.
class Sphere3D : public Primitive3D {
public:
    bool build(const tinyxml2::XMLElement* element) override;
    uint64_t generate(float radius, uint32_t stacks, uint32_t slices);

    // The second texture-coordinate channel; null until generated.
    MeshChannel* secondUvs() const { return secondUvs_; }

private:
    MeshChannel* secondUvs_ = nullptr;
};

// A horizontal grid centred on the origin facing +y ("sizex", "sizey", default 1; "samplesx",
// "samplesy", default 2).
class Plane3D : public Primitive3D {
public:
    bool build(const tinyxml2::XMLElement* element) override;
};

// A pyramid with its apex at the origin and its base "height" (default 1) below it along -z,
// "basex" by "basey" (default 0.5 each): 5 vertices, 6 triangles.
class Pyramid3D : public Primitive3D {
public:
    bool build(const tinyxml2::XMLElement* element) override;
    uint64_t generate(float height, float baseX, float baseY);
};

} // namespace tq
