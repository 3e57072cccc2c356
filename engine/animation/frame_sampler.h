#pragma once

#include "engine/animation/animation_blender_node.h"
#include "engine/animation/node_parameters.h"

#include <string>

namespace tq {

// Shows one frame of a clip: "source" as the clip sampler's, "frame" the frame number
// (parameter 0), truncated toward zero. A frame past the clip's end, or one of -1 or below, writes
// nothing, as does a sampler without a clip: the pose keeps what it held (at first the rest
// pose).
class FrameSampler : public AnimationBlenderNode {
public:
    bool setParameter(uint64_t index, float value) override { return frame_.set(index, value); }
    bool bindParameter(uint64_t index, const float* value) override { return frame_.bind(index, value); }
    bool unbindParameter(uint64_t index) override { return frame_.unbind(index); }
    // The clip's length in seconds; 0 without a clip.
    float duration() const override;
    uint64_t parameterCount() const override { return 1; }
    uint64_t bindingCount() const override { return 1; }
    Pose* evaluate(const BlendContext& context, Pose& out) override;
    // Takes the source's clip from the manager; anything but a clip leaves the one it had.
    void resolveResources(ResourceManager& manager) override;
    // Takes the table's entry for the source when there is one; the table is not changed.
    void resolveClips(ClipTable& clips) override;
    void readXml(const tinyxml2::XMLElement* element) override;
    // Only the joints the clip tracks are written.
    bool writesWholePose() const override { return false; }

    AnimationClip* clip() const { return clip_; }

private:
    NodeParameters<1> frame_{{0.0f}};
    std::string source_;
    NameId sourceId_ = 0;
    AnimationClip* clip_ = nullptr;
};

} // namespace tq
