#pragma once

#include "engine/animation/animation_blender_node.h"

#include <vector>

namespace tq {

// Blends two poses joint by joint, each joint by its own weight. "weight" lists the weights
// (commas or blanks between them), 0.5 when it gives none. The own list grows to the joint
// count, new entries repeating its last weight. A bound list is only read: joints past its end
// take its last weight, and an empty one means 0.5 for every joint.
//
// setParameter (i, weight) writes entry i of the own list, refused (false) past its end;
// bindParameter is refused; unbindParameter, whatever the index, returns to the own list.
// With fewer than two inputs the mixer yields input 0 (the rest pose without inputs).
class MaskedLinearMixer : public AnimationBlenderNode {
public:
    bool setParameter(uint64_t index, float value) override;
    bool unbindParameter(uint64_t index) override;
    bool setParameterArray(const std::vector<float>& values) override;
    bool bindParameterArray(const std::vector<float>* values) override;
    // The number of own weights.
    uint64_t parameterCount() const override { return weights_.size(); }
    uint64_t bindingCount() const override { return 1; }
    Pose* evaluate(const BlendContext& context, Pose& out) override;
    void readXml(const tinyxml2::XMLElement* element) override;

private:
    void padOwnWeights(size_t joints);

    std::vector<float> weights_;
    const std::vector<float>* weightsPointer_ = &weights_;
};

} // namespace tq
