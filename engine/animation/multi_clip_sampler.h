#pragma once

#include "engine/animation/animation_blender_node.h"

namespace tq {

// Lays samplers over each other: input 0's pose first, then each further input writing the
// joints its clip animates over it (an input that returns another pose instead of writing adds
// nothing). Without inputs the pose is left as it is (at first the rest pose).
class MultiClipSampler : public AnimationBlenderNode {
public:
    Pose* evaluate(const BlendContext& context, Pose& out) override;
    // Without inputs nothing is written.
    bool writesWholePose() const override { return !inputs.empty(); }
};

} // namespace tq
