/*
 * Fills the caller's pose with the skeleton's rest pose at every evaluation, using neither inputs
 * nor state of its own.
 */
#include "engine/animation/pose_sampler.h"

#include "engine/animation/blender_node_registry.h"
#include "engine/animation/skeleton.h"

namespace tq {

TQ_REGISTER_BLENDER_NODE(PoseSampler, "PoseSampler", "pose", "posesampler");

Pose* PoseSampler::evaluate(const BlendContext& context, Pose& out) {
    context.skeleton->restPose(out);
    return &out;
}

} // namespace tq
