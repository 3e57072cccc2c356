#pragma once

#include "engine/animation/animation_blender_node.h"
#include "engine/animation/node_parameters.h"

#include <string>

namespace tq {

// Plays a clip in time. Keys: "source" (the clip's path, whose name id also keys clip tables),
// "rate" (0 by default, so a sampler without one holds its start pose; parameter 0), "loops"
// (parameter 1) and "start", the clip time to begin at: seconds, or a fraction of one pass when
// written with an "x" first or last ("0.5x"), or when negative.
//
// Clip time counts from the entry of the owning state at rate x the tree's rate, plus the start
// offset. With a loop count above 0 other than 1 the clip plays that many passes and rests at
// the end of the last; with 1 it plays once and holds its last pose; otherwise it loops without
// end, backwards too when the rate is negative. A rate change goes on from the clip time
// reached. Entering the state again, or restart, plays from clip time 0.
//
// Without a clip the sampler writes nothing: its pose keeps what it held, at first the rest pose.
// A clip of zero length shows the rest pose.
class ClipSampler : public AnimationBlenderNode {
public:
    bool setParameter(uint64_t index, float value) override { return parameters_.set(index, value); }
    bool bindParameter(uint64_t index, const float* value) override { return parameters_.bind(index, value); }
    bool unbindParameter(uint64_t index) override { return parameters_.unbind(index); }
    ClipSampler* asClipSampler() override { return this; }
    // The clip's length in seconds; 0 without a clip.
    float duration() const override;
    uint64_t parameterCount() const override { return 2; }
    uint64_t bindingCount() const override { return 3; }
    Pose* evaluate(const BlendContext& context, Pose& out) override;
    // Takes the source's clip from the manager; anything but a clip leaves the one it had.
    void resolveResources(ResourceManager& manager) override;
    // Takes the table's entry for the source (adding an empty one when missing), clip or none.
    void resolveClips(ClipTable& clips) override;
    // Plays from clip time 0 at the time.
    void restart(float time) override;
    void readXml(const tinyxml2::XMLElement* element) override;
    // Only the joints the clip tracks are written.
    bool writesWholePose() const override { return false; }

    // A start offset still waiting as a fraction becomes seconds of this clip.
    void setClip(AnimationClip* clip);
    AnimationClip* clip() const { return clip_; }
    // The rate the sampler reads now, its own or the bound one.
    float currentRate() const { return parameters_[kRate]; }
    const std::string& source() const { return source_; }
    // The clip time the sampler shows at the clock time, as of its last evaluation.
    float clipTime(float now) const;

private:
    void readStart(const char* text);
    float heldEnd() const;

    static constexpr size_t kRate = 0;
    static constexpr size_t kLoops = 1;
    NodeParameters<2> parameters_{{0.0f, 0.0f}};
    std::string source_;
    NameId sourceId_ = 0;
    AnimationClip* clip_ = nullptr;
    float startTime_ = 0;
    float lastTime_ = 0;
    float effectiveRate_ = 1;
    // Clip seconds added to the elapsed clip time; while negative, a fraction of one pass
    // waiting for its clip.
    float phase_ = 0;
};

} // namespace tq
