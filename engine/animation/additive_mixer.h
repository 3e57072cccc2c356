#pragma once

#include "engine/animation/animation_blender_node.h"
#include "engine/animation/node_parameters.h"

namespace tq {

// Lays an additive pose (input 1) over a base pose (input 0): each joint's additive transform
// applied first, then the base, and the base blended towards that sum by the weight ("weight",
// 1 by default, not clamped; parameter 0). Both inputs are evaluated, the base first. With one
// input it yields that input, without inputs the rest pose.
class AdditiveMixer : public AnimationBlenderNode {
public:
    bool setParameter(uint64_t index, float value) override { return weight_.set(index, value); }
    bool bindParameter(uint64_t index, const float* value) override { return weight_.bind(index, value); }
    bool unbindParameter(uint64_t index) override { return weight_.unbind(index); }
    uint64_t parameterCount() const override { return 1; }
    uint64_t bindingCount() const override { return 1; }
    Pose* evaluate(const BlendContext& context, Pose& out) override;
    void readXml(const tinyxml2::XMLElement* element) override;

private:
    NodeParameters<1> weight_{{1.0f}};
};

} // namespace tq
