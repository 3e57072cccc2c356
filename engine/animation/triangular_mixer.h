#pragma once

#include "engine/animation/animation_blender_node.h"
#include "engine/animation/node_parameters.h"

#include <array>

namespace tq {

// Blends three poses at the corners of a triangle by the barycentric weights of a point
// ("weight", two numbers, 0.5 0.5; parameters 0 and 1). Each weight is clamped to [0, 1] (one
// that is not a number to 0) and they are not normalised. Input k sits at vertex k, read from
// the "position" (two numbers) of the input elements in order; elements without one set no
// vertex. Without positions every vertex is the origin and the mixer yields input 2's pose.
// With fewer than three inputs it yields input 0 (the rest pose without inputs).
class TriangularMixer : public AnimationBlenderNode {
public:
    bool setParameter(uint64_t index, float value) override { return point_.set(index, value); }
    bool bindParameter(uint64_t index, const float* value) override { return point_.bind(index, value); }
    bool unbindParameter(uint64_t index) override { return point_.unbind(index); }
    uint64_t parameterCount() const override { return 2; }
    uint64_t bindingCount() const override { return 2; }
    Pose* evaluate(const BlendContext& context, Pose& out) override;
    void readXml(const tinyxml2::XMLElement* element) override;

private:
    struct Point {
        float x = 0;
        float y = 0;
    };

    std::array<float, 3> weights() const;

    // x and y.
    NodeParameters<2> point_{{0.5f, 0.5f}};
    std::array<Point, 3> vertices_{};
};

} // namespace tq
