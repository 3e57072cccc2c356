/*
 * Blends three input poses element by element, weighted by where a point lies in a triangle.
 * readXml fills in the point and the corners. With three inputs or more, each evaluate works out
 * the weights afresh, so a changed parameter shows in the next pose, which is as long as the
 * shortest input.
 */
#include "engine/animation/triangular_mixer.h"

#include "engine/animation/blender_node_registry.h"

#include <algorithm>

namespace tq {

TQ_REGISTER_BLENDER_NODE(TriangularMixer, "TriangularMixer", "triangle", "triangular", "trimix");

namespace {

float unitClamp(float value) { return value > 0 ? std::min(value, 1.0f) : 0.0f; }

} // namespace

std::array<float, 3> TriangularMixer::weights() const {
    const auto& [v0, v1, v2] = vertices_;
    const float x = point_[0];
    const float y = point_[1];
    // The divisor is twice the signed area of the triangle. When all corners coincide it is 0: the
    // products become 0 times infinity, which unitClamp turns into 0, leaving weights 0, 0 and 1.
    const float reciprocal = 1.0f / ((v1.y - v2.y) * (v0.x - v2.x) + (v2.x - v1.x) * (v0.y - v2.y));
    const float w0 = unitClamp(((v1.y - v2.y) * (x - v2.x) + (v2.x - v1.x) * (y - v2.y)) * reciprocal);
    const float w1 = unitClamp(((v2.y - v0.y) * (x - v2.x) + (v0.x - v2.x) * (y - v2.y)) * reciprocal);
    return {w0, w1, unitClamp(1 - w0 - w1)};
}

Pose* TriangularMixer::evaluate(const BlendContext& context, Pose& out) {
    if (inputs.size() < 3)
        return standIn(context, out);
    const auto [w0, w1, w2] = weights();
    const Pose& p0 = *input(0, context);
    const Pose& p1 = *input(1, context);
    const Pose& p2 = *input(2, context);
    out.resize(std::min({p0.size(), p1.size(), p2.size()}));
    for (size_t i = 0; i < out.size(); ++i)
        out[i].blend3(p0[i], p1[i], p2[i], w0, w1, w2);
    return &out;
}

void TriangularMixer::readXml(const tinyxml2::XMLElement* element) {
    readXmlFloatPair(element, "weight", point_.own(0), point_.own(1));
    size_t set = 0;
    for (const tinyxml2::XMLElement* child = element->FirstChildElement("input"); child && set < vertices_.size();
         child = child->NextSiblingElement("input"))
        if (readXmlFloatPair(child, "position", vertices_[set].x, vertices_[set].y))
            ++set;
    AnimationBlenderNode::readXml(element);
}

} // namespace tq
