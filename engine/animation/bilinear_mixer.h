#pragma once

#include "engine/animation/animation_blender_node.h"
#include "engine/animation/node_parameters.h"

namespace tq {

// Blends four poses at the corners of a rectangle by a point in it: input 0 at (min x, min y),
// 1 at (max x, min y), 2 at (min x, max y), 3 at (max x, max y). Keys: "min" and "max" (two
// numbers each, 0 0 by default) and "weight" (the point, 0.5 0.5; parameters 0 and 1). A point
// on or past a corner yields that corner's input as it is; past an edge it is held on the edge.
// A coordinate over a zero range (no "min" and "max") selects an end: with the defaults the
// mixer yields input 3. With fewer than four inputs it yields input 0 (the rest pose without
// inputs).
class BilinearMixer : public AnimationBlenderNode {
public:
    bool setParameter(uint64_t index, float value) override { return point_.set(index, value); }
    bool bindParameter(uint64_t index, const float* value) override { return point_.bind(index, value); }
    bool unbindParameter(uint64_t index) override { return point_.unbind(index); }
    uint64_t parameterCount() const override { return 2; }
    uint64_t bindingCount() const override { return 2; }
    Pose* evaluate(const BlendContext& context, Pose& out) override;
    void onSkeleton(const Skeleton* skeleton) override;
    void readXml(const tinyxml2::XMLElement* element) override;

private:
    // The corner input the point selects, or null when it lies between the corners; u is held
    // on an edge it passes.
    Pose* corner(float& u, float v, const BlendContext& context);

    // x and y.
    NodeParameters<2> point_{{0.5f, 0.5f}};
    float minX_ = 0;
    float minY_ = 0;
    float maxX_ = 0;
    float maxY_ = 0;
    Pose bottom_;
    Pose top_;
};

} // namespace tq
