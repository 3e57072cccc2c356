/*
 * Loads and saves recorded clips and turns a time into joint transforms. Reading goes header,
 * tracks, frames, and then derives the duration and frame times on which sampling depends.
 * Sampling has two routes to the same blend: one looks up each track's joint while it walks the
 * frames, the other reads the compact arrays that bind prepared. Both fall back to rest transforms
 * when the clip or the time is unusable, and the lookup route, bind and the rest fallback share
 * forEachTrack to match tracks with joints.
 */
#include "engine/animation/animation_clip.h"

#include "engine/animation/pose_prefetch.h"
#include "engine/core/assert.h"
#include "engine/core/binary_stream.h"
#include "engine/core/log.h"
#include "engine/core/resource_type_registry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>

namespace tq {
namespace {

// As Transform::interpolate blends positions and scales.
Vector3 lerp(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * t; }

// Frame 31 of a 30-frame clip becomes frame 1. The index must be finite and not negative and the
// count nonzero, since converting any other result to size_t is undefined; hasLength and the time
// checks in sample see to that.
size_t wrapFrame(float index, size_t count) {
    return static_cast<size_t>(std::fmod(static_cast<double>(index), static_cast<double>(count)));
}

constexpr uint32_t kLoop = 1;
constexpr uint32_t kByIndex = 2;
constexpr uint32_t kJointIndices = 4;

// Smallest record of a track (an empty name and its id) and of a frame (no transforms).
constexpr uint64_t kMinTrackBytes = 4 + 8;
constexpr uint64_t kMinFrameBytes = 4;

// Refuses a count that the bytes left cannot hold at the given size per item.
bool fits(std::istream& in, uint32_t count, uint64_t itemBytes, const char* what) {
    const uint64_t left = bytesLeft(in);
    // Dividing rounds down to whole items: 100 bytes left hold at most 8 tracks of 12 bytes.
    if (count <= left / itemBytes)
        return true;
    logLine("AnimationClip: %u %s cannot fit in the %llu bytes left", count, what,
                static_cast<unsigned long long>(left));
    return false;
}

} // namespace

TQ_REGISTER_RESOURCE(AnimationClip);

template <class Visit>
void AnimationClip::forEachTrack(const Skeleton& skeleton, size_t poseSize, size_t tracks, Visit visit) const {
    // Both modes visit tracks in ascending order, and bind relies on that for its binary search. A
    // joint at or beyond poseSize is skipped, so visitors index the pose without a check of their
    // own.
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
    // Joint indices may come straight from the file, so they are bounded by the skeleton as well
    // as the pose: the joint number indexes both.
    const size_t joints = std::min(pose.size(), skeleton.jointCount());
    forEachTrack(skeleton, joints, indexed ? jointIndices.size() : trackIds.size(),
                 [&](size_t, size_t joint) { pose[joint] = skeleton.joints()[joint].pose; });
}

void AnimationClip::sample(float time, const Skeleton& skeleton, std::vector<Transform>& pose) const {
    const float x = time * frameRate;
    // Written as !(time >= 0) so that NaN is caught too. A huge time can overflow x to infinity,
    // which must not reach wrapFrame.
    if (!hasLength() || !(time >= 0) || !std::isfinite(x)) {
        restTracks(skeleton, pose);
        return;
    }
    const float f = std::floor(x);
    const AnimationFrame& a = frames[wrapFrame(f, frames.size())];
    // At 30 frames a second, time 0.05 gives x = 1.5: frames 1 and 2, half each. A whole x picks
    // the same frame twice with t = 0. In a 30-frame clip x = 29.5 blends frame 29 with frame 0.
    const AnimationFrame& b = frames[wrapFrame(std::ceil(x), frames.size())];
    const float t = x - f;
    prefetchPassStart(pose);
    // Tracks usually follow the joint order: the joints after this one come next.
    forEachTrack(skeleton, pose.size(), std::min(a.transforms.size(), b.transforms.size()),
                 [&](size_t track, size_t joint) {
                     prefetchJointWrite(pose, joint + kPrefetchJoints);
                     pose[joint].interpolate(a.transforms[track], b.transforms[track], t);
                 });
}

// Tracks are bound whatever the pose's size, which sampling checks; name mode binds the tracks
// of the frame holding most, and each frame notes how many of them it holds.
ClipBinding AnimationClip::bind(const Skeleton& skeleton) const {
    ClipBinding binding;
    binding.skeleton = &skeleton;
    size_t longest = 0;
    for (const AnimationFrame& frame : frames)
        longest = std::max(longest, frame.transforms.size());
    std::vector<size_t> tracks;
    forEachTrack(skeleton, SIZE_MAX, indexed ? jointIndices.size() : longest, [&](size_t track, size_t joint) {
        tracks.push_back(track);
        binding.joints.push_back(joint);
    });
    const Transform missing;
    for (const AnimationFrame& frame : frames) {
        // The bound tracks ascend, so those a frame holds form a prefix. With tracks 0, 2 and 3
        // bound, a frame of three transforms holds the first two.
        const size_t held = static_cast<size_t>(
            std::lower_bound(tracks.begin(), tracks.end(), frame.transforms.size()) - tracks.begin());
        binding.frameTracks.push_back(held);
        for (size_t k = 0; k < tracks.size(); ++k) {
            // Short frames are padded so that every frame fills the same stride. The padding is
            // never blended, because sample stops at the smaller frameTracks count of its two
            // frames.
            const Transform& key = k < held ? frame.transforms[tracks[k]] : missing;
            binding.positions.push_back(key.position);
            binding.rotations.push_back(key.rotation);
            binding.scales.push_back(key.scale);
        }
    }
    return binding;
}

void AnimationClip::sample(float time, const ClipBinding& binding, std::vector<Transform>& pose) const {
    TQ_ASSERT(binding.skeleton && binding.frameTracks.size() == frames.size());
    const float x = time * frameRate;
    if (!hasLength() || !(time >= 0) || !std::isfinite(x)) {
        restTracks(*binding.skeleton, pose);
        return;
    }
    const float f = std::floor(x);
    const size_t i0 = wrapFrame(f, frames.size());
    const size_t i1 = wrapFrame(std::ceil(x), frames.size());
    const float t = x - f;
    const size_t stride = binding.joints.size();
    const size_t count = std::min(binding.frameTracks[i0], binding.frameTracks[i1]);
    // With 20 bound tracks, the keys of frame 3 start at 60.
    const size_t a = i0 * stride;
    const size_t b = i1 * stride;
    for (size_t k = 0; k < count; ++k) {
        const size_t joint = binding.joints[k];
        // bind did not limit joints to a pose size. Joints need not ascend with the tracks, so a
        // later one may still fit and the loop goes on.
        if (joint >= pose.size())
            continue;
        Transform& out = pose[joint];
        out.position = lerp(binding.positions[a + k], binding.positions[b + k], t);
        out.scale = lerp(binding.scales[a + k], binding.scales[b + k], t);
        out.rotation = Quaternion::slerp(binding.rotations[a + k], binding.rotations[b + k], t);
        ++out.version;
    }
}

void AnimationClip::sampleFrame(uint64_t frame, const Skeleton& skeleton, std::vector<Transform>& pose) const {
    if (frame >= frames.size())
        return;
    const std::vector<Transform>& transforms = frames[static_cast<size_t>(frame)].transforms;
    forEachTrack(skeleton, pose.size(), transforms.size(),
                 [&](size_t track, size_t joint) { pose[joint] = transforms[track]; });
}

void AnimationClip::clear() {
    // A cleared clip has rate 0, not the 30 of a new one.
    frameRate = 0;
    duration = 0;
    loop = 0;
    indexed = false;
    frames.clear();
    trackIds.clear();
    trackNames.clear();
    jointIndices.clear();
}

ResourceState AnimationClip::readStream(std::istream& in, ResourceManager*) {
    clear();
    uint32_t flags = 0;
    // The chain follows the order of the body and stops at the first failure. The lines below
    // still run then, on whatever was read.
    const bool complete = readValue(in, frameRate) && readValue(in, flags) && readTracks(in, flags) && readFrames(in);
    loop = static_cast<int32_t>(flags & kLoop);
    indexed = (flags & (kByIndex | kJointIndices)) == (kByIndex | kJointIndices);
    // 31 looping frames at 30 a second last 1 second. Both numbers become floats before the
    // subtraction, so no frames with the loop flag give -1 instead of a wrapped unsigned value. A
    // rate of 0 gives no finite duration, which hasLength turns away.
    duration = (static_cast<float>(frames.size()) - static_cast<float>(loop)) / frameRate;
    for (size_t k = 0; k < frames.size(); ++k)
        frames[k].time = static_cast<float>(k) / frameRate;
    return complete && in.good() ? ResourceState::Loaded : ResourceState::Refused;
}

bool AnimationClip::readTracks(std::istream& in, uint32_t flags) {
    uint32_t count = 0;
    const bool withIndices = (flags & kJointIndices) != 0;
    if (!readValue(in, count) || !fits(in, count, kMinTrackBytes + (withIndices ? 4 : 0), "tracks"))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        uint64_t storedId = 0;
        uint32_t joint = 0;
        if (!readSizedString(in, name) || !readValue(in, storedId) || (withIndices && !readValue(in, joint)))
            return false;
        name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
        trackIds.push_back(hashString(name));
        trackNames.push_back(std::move(name));
        if (withIndices)
            jointIndices.push_back(joint);
    }
    return true;
}

bool AnimationClip::readFrames(std::istream& in) {
    uint32_t count = 0;
    if (!readValue(in, count) || !fits(in, count, kMinFrameBytes, "frames"))
        return false;
    // If a frame fails to read, it and those after it stay in the list without transforms, and
    // sampling them writes nothing.
    frames.resize(count);
    for (AnimationFrame& frame : frames) {
        uint32_t transforms = 0;
        std::vector<Matrix4x4> matrices;
        if (!readValue(in, transforms) || !fits(in, transforms, sizeof(Matrix4x4), "transforms") ||
            !readArray(in, matrices, transforms))
            return false;
        frame.transforms.resize(matrices.size());
        for (size_t i = 0; i < matrices.size(); ++i)
            frame.transforms[i].setMatrix(matrices[i]);
    }
    return true;
}

SaveStatus AnimationClip::writeStream(std::ostream& out, ResourceManager*) {
    // The index bit and the records in writeTracks both depend on jointIndices being filled, so
    // the flags match the layout that follows.
    const uint32_t flags = (jointIndices.empty() ? 0 : kJointIndices) | (indexed ? kByIndex : 0) | (loop ? kLoop : 0);
    writeValue(out, frameRate);
    writeValue(out, flags);
    writeTracks(out);
    writeValue(out, static_cast<uint32_t>(frames.size()));
    for (AnimationFrame& frame : frames) {
        writeValue(out, static_cast<uint32_t>(frame.transforms.size()));
        for (Transform& transform : frame.transforms)
            writeValue(out, transform.currentMatrix());
    }
    return out.good() ? 1 : 2;
}

void AnimationClip::writeTracks(std::ostream& out) {
    writeValue(out, static_cast<uint32_t>(trackNames.size()));
    // The names set the track count. Where the other lists are shorter, the name's own hash and
    // index 0 fill in, so each record keeps its full layout.
    for (size_t i = 0; i < trackNames.size(); ++i) {
        writeSizedString(out, trackNames[i]);
        writeValue(out, i < trackIds.size() ? trackIds[i] : hashString(trackNames[i]));
        if (!jointIndices.empty())
            writeValue(out, static_cast<uint32_t>(i < jointIndices.size() ? jointIndices[i] : 0));
    }
}

} // namespace tq
