#include "engine/animation/frame_sampler.h"

#include "engine/animation/animation_clip.h"
#include "engine/animation/blender_node_registry.h"
#include "engine/core/resource_manager.h"

namespace tq {

TQ_REGISTER_BLENDER_NODE(FrameSampler, "FrameSampler", "frame", "framesampler");

namespace {

// Frame numbers at or past this do not fit the index type; no clip has that many frames.
constexpr float kIndexLimit = 18446744073709551616.0f;

} // namespace

float FrameSampler::duration() const { return clip_ ? clip_->duration : 0.0f; }

Pose* FrameSampler::evaluate(const BlendContext& context, Pose& out) {
    out.resize(context.skeleton->jointCount());
    // Truncated toward zero: anything above -1 is a frame; a lower value names none.
    const float frame = frame_[0];
    if (clip_ && frame > -1 && frame < kIndexLimit)
        clip_->sampleFrame(static_cast<uint64_t>(frame), *context.skeleton, out);
    return &out;
}

void FrameSampler::resolveResources(ResourceManager& manager) {
    if (source_.empty())
        return;
    if (AnimationClip* clip = resourceCast<AnimationClip>(manager.get(source_)))
        clip_ = clip;
}

void FrameSampler::resolveClips(ClipTable& clips) {
    const auto found = clips.find(sourceId_);
    if (found != clips.end())
        clip_ = found->second;
}

void FrameSampler::readXml(const tinyxml2::XMLElement* element) {
    if (const char* text = readXmlValue(element, "source")) {
        source_ = text;
        sourceId_ = hashString(source_);
    }
    readXmlFloat(element, "frame", frame_.own(0));
    AnimationBlenderNode::readXml(element);
}

} // namespace tq
