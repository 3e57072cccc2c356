/*
 * Blends a base pose, joint by joint, towards the same pose with an additive layer applied, and
 * reads the blend weight from XML.
 */
#include "engine/animation/additive_mixer.h"

#include "engine/animation/blender_node_registry.h"

#include <algorithm>

namespace tq {

TQ_REGISTER_BLENDER_NODE(AdditiveMixer, "AdditiveMixer", "additive", "add", "addmix");

Pose* AdditiveMixer::evaluate(const BlendContext& context, Pose& out) {
    if (inputs.size() < 2)
        return standIn(context, out);
    Pose& base = *input(0, context);
    Pose& layer = *input(1, context);
    const float w = weight_[0];
    // The shorter input sets the joint count, so neither pose is read past its end.
    out.resize(std::min(base.size(), layer.size()));
    for (size_t i = 0; i < out.size(); ++i) {
        const Transform sum(layer[i].currentMatrix() * base[i].currentMatrix());
        out[i].interpolate(base[i], sum, w);
    }
    return &out;
}

void AdditiveMixer::readXml(const tinyxml2::XMLElement* element) {
    readXmlFloat(element, "weight", weight_.own(0));
    AnimationBlenderNode::readXml(element);
}

} // namespace tq
