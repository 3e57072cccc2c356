/*
 * Blends two poses with a separate weight for each joint. Weights are read through
 * weightsPointer_, which leads to the node's own list or to a bound one; evaluate lengthens the
 * own list but never writes a bound one.
 */
#include "engine/animation/masked_linear_mixer.h"

#include "engine/animation/blender_node_registry.h"
#include "engine/core/text_utils.h"

#include <algorithm>

namespace tq {

TQ_REGISTER_BLENDER_NODE(MaskedLinearMixer, "MaskedLinearMixer", "WeightedMix", "wlerp", "wmix", "weighted");

namespace {

constexpr float kDefaultWeight = 0.5f;

} // namespace

// The limit is the own list's current length, so an index refused before the first evaluate can be
// accepted once that has padded the list.
bool MaskedLinearMixer::setParameter(uint64_t index, float value) {
    if (index >= weights_.size())
        return false;
    weights_[index] = value;
    return true;
}

bool MaskedLinearMixer::unbindParameter(uint64_t) {
    weightsPointer_ = &weights_;
    return true;
}

bool MaskedLinearMixer::setParameterArray(const std::vector<float>& values) {
    weights_ = values;
    return true;
}

bool MaskedLinearMixer::bindParameterArray(const std::vector<float>* values) {
    if (!values)
        return false;
    weightsPointer_ = values;
    return true;
}

// Grows the list but never shortens it: weights 1, 0.2 for four joints become 1, 0.2, 0.2, 0.2.
void MaskedLinearMixer::padOwnWeights(size_t joints) {
    if (weights_.size() < joints)
        weights_.resize(joints, weights_.empty() ? kDefaultWeight : weights_.back());
}

Pose* MaskedLinearMixer::evaluate(const BlendContext& context, Pose& out) {
    if (inputs.size() < 2)
        return standIn(context, out);
    const Pose& a = *input(0, context);
    const Pose& b = *input(1, context);
    out.resize(std::min(a.size(), b.size()));
    // Must run before w.back() is read below. Afterwards the own list covers every joint, so the
    // fallback weight serves only bound lists that are too short.
    if (weightsPointer_ == &weights_)
        padOwnWeights(out.size());
    const std::vector<float>& w = *weightsPointer_;
    const float last = w.empty() ? kDefaultWeight : w.back();
    for (size_t i = 0; i < out.size(); ++i)
        out[i].interpolate(a[i], b[i], i < w.size() ? w[i] : last);
    return &out;
}

void MaskedLinearMixer::readXml(const tinyxml2::XMLElement* element) {
    if (const char* text = readXmlValue(element, "weight"))
        parseFloatVector(text, weights_);
    // Guarantees one entry, so parameter 0 can be set before any pose is evaluated.
    if (weights_.empty())
        weights_.push_back(kDefaultWeight);
    AnimationBlenderNode::readXml(element);
}

} // namespace tq
