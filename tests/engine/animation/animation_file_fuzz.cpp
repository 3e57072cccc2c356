// Feeds arbitrary bytes to the skeleton and clip readers (binary bodies behind their headers, and
// the skeleton's XML form), then plays whatever was read: the clip sampled on the skeleton, the
// pose's world and skinning passes, and both written back.
#include "engine/animation/animation_clip.h"
#include "engine/animation/skeleton.h"
#include "engine/animation/skeleton_pose.h"

#include <cstdint>
#include <sstream>
#include <string>

namespace {

template <class T>
void readBinary(T& resource, const std::string& tag, const std::string& bytes) {
    std::istringstream in(tag + bytes);
    resource.loadFromStream(in, nullptr);
    // The input may carry its own header, as a file does.
    std::istringstream whole(bytes);
    T again;
    again.loadFromStream(whole, nullptr);
}

void play(tq::Skeleton& skeleton, tq::AnimationClip& clip) {
    tq::SkeletonPose pose;
    pose.setSkeleton(&skeleton);
    for (const float time : {0.0f, 0.37f, clip.duration, -1.0f, 1e30f})
        clip.sample(time, skeleton, pose.transforms);
    for (const uint64_t frame : {uint64_t{0}, uint64_t{1}, ~uint64_t{0}})
        clip.sampleFrame(frame, skeleton, pose.transforms);
    pose.updateWorldMatrices();
    pose.updateSkinningMatrices();
    std::ostringstream out;
    skeleton.saveToStream(out, false, nullptr);
    clip.saveToStream(out, false, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    tq::Skeleton skeleton;
    tq::AnimationClip clip;
    readBinary(skeleton, std::string("SKEL\0", 5), bytes);
    readBinary(clip, std::string("ANIM\0", 5), bytes);
    play(skeleton, clip);

    tinyxml2::XMLDocument document;
    if (document.Parse(bytes.data(), bytes.size()) == tinyxml2::XML_SUCCESS) {
        tq::Skeleton fromXml;
        fromXml.loadFromXml(document.RootElement(), nullptr);
        play(fromXml, clip);
    }
    return 0;
}
