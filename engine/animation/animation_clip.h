#pragma once

#include "engine/animation/skeleton.h"
#include "engine/core/name_id.h"
#include "engine/core/resource.h"
#include "engine/core/transform.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tq {

// One recorded frame: a transform per track, and its time (index / frame rate) in seconds.
struct AnimationFrame {
    std::vector<Transform> transforms;
    float time = 0;
};

// A clip's tracks resolved to the joints of one skeleton, with the keys of those tracks copied
// out of the frames into compact arrays, frame after frame: sampling through it looks no joint
// up and reads 40 bytes a key. Made by AnimationClip::bind once per clip and skeleton and shared
// read-only by every pose of that skeleton; it copies what the clip held when bound, so a clip
// that is read again needs binding again.
struct ClipBinding {
    const Skeleton* skeleton = nullptr;
    // Per bound track, in track order: the joint it writes.
    std::vector<size_t> joints;
    // Per frame, how many bound tracks (a prefix of joints) that frame holds a transform for.
    std::vector<size_t> frameTracks;
    // Key k of frame f at f * joints.size() + k.
    std::vector<Vector3> positions;
    std::vector<Quaternion> rotations;
    std::vector<Vector3> scales;
};

// A recorded skeletal animation: frames taken at a fixed rate, each holding one transform per
// track. A track names the joint it animates, or, in index mode, gives its joint index. A binary
// resource with the tag "ANIM"; it has no XML form.
//
// Binary body (little-endian): f32 frame rate; u32 flags (bit 0 loop, bit 1 tracks address
// joints by index, bit 2 a joint index follows each track; index mode needs bits 1 and 2);
// u32 track count and per track: u32 name length, the name (ending at its first zero byte), u64
// name id (ignored on reading: the id is the name's), and with bit 2 a u32 joint index; u32 frame
// count and per frame: u32 transform count and a 4x4 f32 matrix per transform, row-major for row
// vectors. Counts that the bytes left cannot hold are refused before anything is allocated.
//
// A clip is shared read-only by everything that plays it: sampling reads the clip and the
// skeleton and writes only the caller's pose, so any number of threads may sample one clip.
// Joints without a track keep what the pose held, so several clips can be laid over one pose.
class AnimationClip : public Resource {
    TQ_RESOURCE_CLASS_TAG(AnimationClip, "ANIM")

    // Writes into pose[joint] the transform of every track at the time, blending the two frames
    // around it; frame indices wrap around the frame count whatever the loop flag. The pose is
    // sized by the caller; tracks whose joint the skeleton lacks or the pose cannot hold are
    // skipped. A clip without frames or without a positive finite duration, and a time that is
    // negative or not a number, give the tracked joints their rest transforms instead.
    void sample(float time, const Skeleton& skeleton, std::vector<Transform>& pose) const;
    // Resolves the tracks to the skeleton's joints (those it lacks are left out) and copies
    // their keys. The skeleton must outlive the binding.
    ClipBinding bind(const Skeleton& skeleton) const;
    // The same as sample with the binding's skeleton, through the binding made by bind from this
    // clip, unchanged since.
    void sample(float time, const ClipBinding& binding, std::vector<Transform>& pose) const;
    // Copies the frame's transforms into the pose, unblended; an index past the last frame
    // changes nothing.
    void sampleFrame(uint64_t frame, const Skeleton& skeleton, std::vector<Transform>& pose) const;

    void clear() override;
    // Loaded, or Refused when the body ends early or holds impossible counts; what was read
    // stays.
    ResourceState readStream(std::istream& in, ResourceManager* manager) override;
    // The binary body alone: 1 when the stream took it, 2 when it failed.
    SaveStatus writeStream(std::ostream& out, ResourceManager* manager) override;

    float frameRate = 30;
    // Seconds: (frames - loop) / frameRate once read; samplers wrap and clamp their time by it.
    float duration = 0;
    int32_t loop = 0;
    // Tracks address joints by the index in jointIndices rather than by name.
    bool indexed = false;
    std::vector<AnimationFrame> frames;
    // Per track: the name id of its joint's name, the name, and (when the file has them) the
    // joint index.
    std::vector<NameId> trackIds;
    std::vector<std::string> trackNames;
    std::vector<uint64_t> jointIndices;

private:
    bool readTracks(std::istream& in, uint32_t flags);
    bool readFrames(std::istream& in);
    void writeTracks(std::ostream& out);
    bool hasLength() const;
    // Calls visit(track, joint) for each track of the frames whose joint the pose holds; the
    // frames' transform lists bound the tracks, so a short frame is never read past.
    template <class Visit>
    void forEachTrack(const Skeleton& skeleton, size_t poseSize, size_t tracks, Visit visit) const;
    void restTracks(const Skeleton& skeleton, std::vector<Transform>& pose) const;
};

} // namespace tq
