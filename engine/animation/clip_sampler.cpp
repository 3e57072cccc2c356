/*
 * Turns clock time into clip time and samples a clip there. evaluate keeps an anchor, made of a
 * start time, a phase and a rate, from which clipTime computes the position; entering the state,
 * restart and a rate change each move that anchor. The phase doubles as storage for a start
 * fraction, kept negative until setClip can scale it by a clip's length.
 */
#include "engine/animation/clip_sampler.h"

#include "engine/animation/animation_clip.h"
#include "engine/animation/blender_node_registry.h"
#include "engine/core/resource_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace tq {

TQ_REGISTER_BLENDER_NODE(ClipSampler, "ClipSampler", "clip", "clipsampler");

namespace {

// t wrapped into [0, d): negative times count back from the end, so backwards play loops.
float wrap(float t, float d) {
    float wrapped = std::fmod(t, d);
    if (wrapped < 0)
        wrapped += d;
    // A tiny negative time plus d may round up to d itself.
    return wrapped >= d ? 0.0f : wrapped;
}

} // namespace

float ClipSampler::duration() const { return clip_ ? clip_->duration : 0.0f; }

// A clip that does not loop has no frame after its last: past that frame's time the frame index
// wraps round to the first, so a play that ends holds the last frame's time instead.
float ClipSampler::heldEnd() const {
    const float d = duration();
    if (!clip_ || clip_->loop != 0 || clip_->frames.empty() || !(clip_->frameRate > 0))
        return d;
    // With 30 frames at 30 per second the last frame lies at 29 / 30, about 0.967 s, though the
    // duration may be 1 s.
    return std::min(d, static_cast<float>(clip_->frames.size() - 1) / clip_->frameRate);
}

float ClipSampler::clipTime(float now) const {
    const float d = duration();
    // A zero duration would make fmod return NaN.
    if (!(d > 0) || !std::isfinite(d))
        return 0;
    const float t = (now - startTime_) * effectiveRate_ + phase_;
    const float loops = parameters_[kLoops];
    const float end = heldEnd();
    if (loops > 0 && loops != 1) {
        if (end < d && t >= d * loops)
            return end;
        // For a looping clip of 2 s with loops 2.5, t = 7 is capped to 5 and shows clip time 1.
        return std::fmod(std::max(std::min(t, d * loops), 0.0f), d);
    }
    if (loops == 1)
        return std::clamp(t, 0.0f, end);
    return wrap(t, d);
}

Pose* ClipSampler::evaluate(const BlendContext& context, Pose& out) {
    out.resize(context.skeleton->jointCount());
    const float rate = currentRate() * context.rate;
    // A later start time in the context means the owning state was entered anew.
    if (startTime_ < context.startTime) {
        phase_ = 0;
        startTime_ = context.startTime;
        lastTime_ = context.now;
        effectiveRate_ = rate;
    } else if (rate != effectiveRate_) {
        // The phase must be taken before the start time and rate change, since clipTime reads
        // both. Started at 10 with rate 1 and last shown at 12, a long clip gets phase 2; at rate
        // 0.5 it then shows 2.5 at clock time 13.
        phase_ = clipTime(lastTime_);
        startTime_ = lastTime_;
        effectiveRate_ = rate;
    }
    lastTime_ = context.now;
    if (clip_)
        clip_->sample(clipTime(context.now), *context.skeleton, out);
    return &out;
}

void ClipSampler::resolveResources(ResourceManager& manager) {
    if (source_.empty())
        return;
    if (AnimationClip* clip = resourceCast<AnimationClip>(manager.get(source_)))
        setClip(clip);
}

void ClipSampler::resolveClips(ClipTable& clips) { setClip(clips[sourceId_]); }

void ClipSampler::restart(float time) {
    phase_ = 0;
    startTime_ = time;
    // Keeps the last time from lying before the new start, where a rate change would compute a
    // phase from negative elapsed time.
    lastTime_ = std::max(lastTime_, time);
}

void ClipSampler::setClip(AnimationClip* clip) {
    clip_ = clip;
    // Without a clip a fraction stays negative and waits for a later call; a phase of 0 or more is
    // already in seconds and is not scaled again.
    if (!clip || !(phase_ < 0))
        return;
    const float rate = currentRate();
    phase_ = std::fabs(phase_) * clip->duration / (rate != 0 ? rate : 1.0f);
}

void ClipSampler::readStart(const char* text) {
    std::string_view start(text);
    if (start.empty())
        return;
    const bool fraction = start.front() == 'x' || start.back() == 'x';
    if (start.front() == 'x')
        start.remove_prefix(1);
    float value = 0;
    // sscanf stops at the first character that is no part of the number, so a trailing "x" needs
    // no removal.
    if (std::sscanf(std::string(start).c_str(), "%f", &value) != 1)
        return;
    if (!fraction) {
        phase_ = value;
        return;
    }
    phase_ = -std::fabs(value);
    if (clip_)
        setClip(clip_);
}

void ClipSampler::readXml(const tinyxml2::XMLElement* element) {
    if (const char* text = readXmlValue(element, "source")) {
        source_ = text;
        sourceId_ = hashString(source_);
    }
    // Read before "start", because readStart may call setClip, which uses the current rate.
    readXmlFloat(element, "rate", parameters_.own(kRate));
    if (const char* text = readXmlValue(element, "start"))
        readStart(text);
    readXmlFloat(element, "loops", parameters_.own(kLoops));
    AnimationBlenderNode::readXml(element);
}

} // namespace tq
