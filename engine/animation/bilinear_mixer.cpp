/*
 * Mixes four input poses with two linear blends along x, then one along y between their results.
 * evaluate turns the point into fractions u and v of the rectangle and asks corner first, so a
 * point on or past a corner returns that input's pose and leaves out untouched. Otherwise the x
 * blends go through two member poses, which onSkeleton fills with the rest pose.
 */
#include "engine/animation/bilinear_mixer.h"

#include "engine/animation/blender_node_registry.h"
#include "engine/animation/skeleton.h"

#include <algorithm>

namespace tq {

TQ_REGISTER_BLENDER_NODE(BilinearMixer, "BilinearMixer", "bilerp", "bilinear", "bimix");

void BilinearMixer::onSkeleton(const Skeleton* skeleton) {
    if (!skeleton)
        return;
    skeleton->restPose(bottom_);
    skeleton->restPose(top_);
}

Pose* BilinearMixer::corner(float& u, float v, const BlendContext& context) {
    // Comparisons read "not above" so that a coordinate that is not a number takes the low end.
    if (!(u > 0)) {
        if (!(v > 0))
            return input(0, context);
        if (v >= 1)
            return input(2, context);
        u = 0;
    } else if (u >= 1) {
        if (!(v > 0))
            return input(1, context);
        if (v >= 1)
            return input(3, context);
        // Only u is held here; evaluate clamps v into w itself. A point at u 1.3, v 0.5 goes on as
        // u 1, w 0.5, halfway between inputs 1 and 3.
        u = 1;
    }
    return nullptr;
}

Pose* BilinearMixer::evaluate(const BlendContext& context, Pose& out) {
    if (inputs.size() < 4)
        return standIn(context, out);
    float u = (point_[0] - minX_) / (maxX_ - minX_);
    const float v = (point_[1] - minY_) / (maxY_ - minY_);
    if (Pose* selected = corner(u, v, context))
        return selected;
    const float w = v > 0 ? std::min(v, 1.0f) : 0.0f;
    const Pose& p0 = *input(0, context);
    const Pose& p1 = *input(1, context);
    const Pose& p2 = *input(2, context);
    const Pose& p3 = *input(3, context);
    // The shortest input sets the joint count, so no index in the loop runs past a pose.
    bottom_.resize(std::min(p0.size(), p1.size()));
    top_.resize(std::min(p2.size(), p3.size()));
    out.resize(std::min(bottom_.size(), top_.size()));
    for (size_t i = 0; i < out.size(); ++i) {
        bottom_[i].interpolate(p0[i], p1[i], u);
        top_[i].interpolate(p2[i], p3[i], u);
        out[i].interpolate(bottom_[i], top_[i], w);
    }
    return &out;
}

void BilinearMixer::readXml(const tinyxml2::XMLElement* element) {
    readXmlFloatPair(element, "min", minX_, minY_);
    readXmlFloatPair(element, "max", maxX_, maxY_);
    readXmlFloatPair(element, "weight", point_.own(0), point_.own(1));
    AnimationBlenderNode::readXml(element);
}

} // namespace tq
