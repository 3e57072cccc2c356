#pragma once

#include "engine/animation/animation_blender_node.h"
#include "engine/animation/node_parameters.h"

namespace tq {

// Blends two poses by a weight ("weight", 0.5 by default; parameter 0): input 0 wholly at or
// below 0 (also for a weight that is not a number), input 1 wholly from 1 on (either returned
// as it is), otherwise joint by joint over the shorter of the two. With one input it yields
// that input, without inputs the rest pose.
class LinearMixer : public AnimationBlenderNode {
public:
    bool setParameter(uint64_t index, float value) override { return weight_.set(index, value); }
    bool bindParameter(uint64_t index, const float* value) override { return weight_.bind(index, value); }
    bool unbindParameter(uint64_t index) override { return weight_.unbind(index); }
    uint64_t parameterCount() const override { return 1; }
    uint64_t bindingCount() const override { return 1; }
    Pose* evaluate(const BlendContext& context, Pose& out) override;
    void readXml(const tinyxml2::XMLElement* element) override;

private:
    NodeParameters<1> weight_{{0.5f}};
};

} // namespace tq
