/*
 * Stacks its inputs in order on one shared pose, so where two write the same joint the later one
 * wins.
 */
#include "engine/animation/multi_clip_sampler.h"

#include "engine/animation/blender_node_registry.h"

namespace tq {

TQ_REGISTER_BLENDER_NODE(MultiClipSampler, "MultiClipSampler", "multiclip", "multiclipsampler");

Pose* MultiClipSampler::evaluate(const BlendContext& context, Pose& out) {
    if (inputs.empty())
        return &out;
    const Pose* first = input(0, context);
    // An input may return a pose of its own; the layers need its content in out.
    if (first != &out)
        out = *first;
    for (size_t k = 1; k < inputs.size(); ++k)
        inputs[k]->evaluate(context, out);
    return &out;
}

} // namespace tq
