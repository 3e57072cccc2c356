#include "engine/animation/animation_clip.h"

#include <algorithm>
#include <cmath>

namespace tq {
namespace {

size_t wrapFrame(float index, size_t count) {
    return static_cast<size_t>(std::fmod(static_cast<double>(index), static_cast<double>(count)));
}

} // namespace

template <class Visit>
void AnimationClip::forEachTrack(const Skeleton& skeleton, size_t poseSize, size_t tracks, Visit visit) const {
    if (indexed) {
        const size_t count = std::min(tracks, jointIndices.size());
        for (size_t i = 0; i < count; ++i)
            if (jointIndices[i] < poseSize)
                visit(i, static_cast<size_t>(jointIndices[i]));
        return;
    }
    const size_t count = std::min(tracks, trackIds.size());
    for (size_t i = 0; i < count; ++i) {
        const uint64_t joint = skeleton.findJoint(trackIds[i]);
        if (joint < poseSize)
            visit(i, static_cast<size_t>(joint));
    }
}

bool AnimationClip::hasLength() const { return !frames.empty() && duration > 0 && std::isfinite(duration); }

void AnimationClip::restTracks(const Skeleton& skeleton, std::vector<Transform>& pose) const {
    const size_t joints = std::min(pose.size(), skeleton.jointCount());
    forEachTrack(skeleton, joints, indexed ? jointIndices.size() : trackIds.size(),
                 [&](size_t, size_t joint) { pose[joint] = skeleton.joints()[joint].pose; });
}

void AnimationClip::sample(float time, const Skeleton& skeleton, std::vector<Transform>& pose) const {
    const float x = time * frameRate;
    if (!hasLength() || !(time >= 0) || !std::isfinite(x)) {
        restTracks(skeleton, pose);
        return;
    }
    const float f = std::floor(x);
    const AnimationFrame& a = frames[wrapFrame(f, frames.size())];
    const AnimationFrame& b = frames[wrapFrame(std::ceil(x), frames.size())];
    const float t = x - f;
    forEachTrack(skeleton, pose.size(), std::min(a.transforms.size(), b.transforms.size()),
                 [&](size_t track, size_t joint) {
                     pose[joint].interpolate(a.transforms[track], b.transforms[track], t);
                 });
}

void AnimationClip::sampleFrame(uint64_t frame, const Skeleton& skeleton, std::vector<Transform>& pose) const {
    if (frame >= frames.size())
        return;
    const std::vector<Transform>& transforms = frames[static_cast<size_t>(frame)].transforms;
    forEachTrack(skeleton, pose.size(), transforms.size(),
                 [&](size_t track, size_t joint) { pose[joint] = transforms[track]; });
}

void AnimationClip::clear() {
    frameRate = 0;
    duration = 0;
    loop = 0;
    indexed = false;
    frames.clear();
    trackIds.clear();
    trackNames.clear();
    jointIndices.clear();
}

} // namespace tq
