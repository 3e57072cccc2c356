/*
 * Crossfades two input poses by one weight, evaluating both inputs only when the weight lies
 * strictly between 0 and 1. At the ends an input's own pose is returned and out is not filled, so
 * callers must use the returned pointer.
 */
#include "engine/animation/linear_mixer.h"

#include "engine/animation/blender_node_registry.h"
#include "engine/animation/pose_prefetch.h"

#include <algorithm>

namespace tq {

TQ_REGISTER_BLENDER_NODE(LinearMixer, "LinearMixer", "linear", "linearmix", "lerp", "mix");

Pose* LinearMixer::evaluate(const BlendContext& context, Pose& out) {
    const float w = weight_[0];
    if (inputs.size() < 2 || !(w > 0))
        return standIn(context, out);
    if (w >= 1)
        return input(1, context);
    const Pose& a = *input(0, context);
    const Pose& b = *input(1, context);
    out.resize(std::min(a.size(), b.size()));
    // Has to follow the resize, as joints past the pose's size are ignored. It covers the first
    // four joints; the loop announces the rest.
    prefetchPassStart(out);
    for (size_t i = 0; i < out.size(); ++i) {
        prefetchJointWrite(out, i + kPrefetchJoints);
        out[i].interpolate(a[i], b[i], w);
    }
    return &out;
}

void LinearMixer::readXml(const tinyxml2::XMLElement* element) {
    readXmlFloat(element, "weight", weight_.own(0));
    AnimationBlenderNode::readXml(element);
}

} // namespace tq
