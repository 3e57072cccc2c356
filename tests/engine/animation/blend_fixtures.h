#pragma once

// Small skeletons, clips and trees for the blend-tree and state-machine tests.

#include "engine/animation/animation_blender_node.h"
#include "engine/animation/animation_clip.h"
#include "engine/animation/blender_node_registry.h"
#include "engine/animation/blender_tree.h"
#include "engine/animation/skeleton.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <string>
#include <vector>

namespace tq::test {

// Where every joint of the test skeletons rests; clips keep y at 0, so y = 5 marks a joint at rest.
inline constexpr float kRestY = 5;

// Root joints of the given names, each resting at (0, kRestY, 0).
inline Skeleton makeSkeleton(const std::vector<std::string>& names) {
    Matrix4x4 rest;
    rest.setRow(3, {0, kRestY, 0, 1});
    std::vector<SkeletonJoint> joints;
    for (const std::string& name : names)
        joints.emplace_back(name, "", kIdentity4x4, rest);
    Skeleton skeleton;
    skeleton.addJoints(std::move(joints));
    return skeleton;
}

// A looping clip of the given length at 10 frames a second tracking the joints, in which every
// track's x position equals the clip time: sampling shows the clip time in x.
inline AnimationClip makeTimeClip(const std::vector<std::string>& joints, float seconds = 2) {
    AnimationClip clip;
    clip.frameRate = 10;
    clip.loop = 1;
    for (const std::string& joint : joints) {
        clip.trackNames.push_back(joint);
        clip.trackIds.push_back(hashString(joint));
    }
    const int frames = static_cast<int>(std::lround(seconds * clip.frameRate)) + 1;
    for (int k = 0; k < frames; ++k) {
        AnimationFrame frame;
        frame.time = static_cast<float>(k) / clip.frameRate;
        for (size_t j = 0; j < joints.size(); ++j) {
            Transform t;
            t.position = {frame.time, 0, 0};
            frame.transforms.push_back(t);
        }
        clip.frames.push_back(std::move(frame));
    }
    clip.duration = seconds;
    return clip;
}

// A test node ("fixed") whose pose puts every joint at (x, 0, 0); "joints" gives its length
// (the skeleton's joint count when 0). It counts the skeletons it was prepared for.
class FixedPose : public AnimationBlenderNode {
public:
    Pose* evaluate(const BlendContext& context, Pose& out) override {
        out.resize(joints_ ? joints_ : context.skeleton->jointCount());
        for (Transform& t : out) {
            t.position = {x_, 0, 0};
            t.rotation = Quaternion();
            t.scale = {1, 1, 1};
            ++t.version;
        }
        return &out;
    }
    void onSkeleton(const Skeleton*) override { ++preparations; }
    void readXml(const tinyxml2::XMLElement* element) override {
        element->QueryFloatAttribute("x", &x_);
        element->QueryUnsignedAttribute("joints", &joints_);
        AnimationBlenderNode::readXml(element);
    }

    int preparations = 0;

private:
    float x_ = 0;
    unsigned joints_ = 0;
};

inline const bool kFixedPoseRegistered = BlenderNodeRegistry::registerClass<FixedPose>({"fixed"});

// A tree read from XML text whose root element is the root node.
inline BlenderTree loadTree(const std::string& xml) {
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
    BlenderTree tree;
    tree.load(document.RootElement());
    return tree;
}

inline BlendContext contextAt(const Skeleton& skeleton, float now, float startTime = 0, float rate = 1) {
    return {.startTime = startTime, .now = now, .rate = rate, .skeleton = &skeleton};
}

// The x positions of a pose.
inline std::vector<float> xs(const Pose& pose) {
    std::vector<float> out;
    for (const Transform& t : pose)
        out.push_back(t.position.x);
    return out;
}

inline bool allFinite(const Pose& pose) {
    for (const Transform& t : pose) {
        const float values[] = {t.position.x, t.position.y, t.position.z, t.scale.x, t.scale.y, t.scale.z,
                                t.rotation.w, t.rotation.x, t.rotation.y, t.rotation.z};
        for (const float v : values)
            if (!std::isfinite(v))
                return false;
    }
    return true;
}

} // namespace tq::test
