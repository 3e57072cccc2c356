#pragma once

// Skeletal parts as entities make them, and crowds of them with state machines: the scene of
// the skeletal interface and animation system tests and of the skeletal animation benchmark.

#include "engine/animation/animation_clip.h"
#include "engine/animation/animation_state_machine.h"
#include "engine/animation/skeletal_interface.h"
#include "engine/animation/skeleton.h"
#include "engine/core/assert.h"

#include <tinyxml2.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tq::test {

// A part with its own placement, which is also the matrix skinning and attachments start from.
class Part : public SkeletalInterface {
public:
    void setStateMachine(AnimationStateMachine* machine) override { machine_ = machine; }
    AnimationStateMachine* stateMachine() override { return machine_; }
    HierarchyTransform& skeletalTransform() override { return transform; }
    const Matrix4x4& worldMatrix() override { return transform.world().currentMatrix(); }

    HierarchyTransform transform;

private:
    AnimationStateMachine* machine_ = nullptr;
};

// Writes "<name>" into the record each time it is told.
class RecordingListener : public PoseListener {
public:
    RecordingListener(std::string name, std::vector<std::string>& record) : name_(std::move(name)), record_(record) {}
    void poseChanged(SkeletonPose*) override { record_.push_back(name_); }

private:
    std::string name_;
    std::vector<std::string>& record_;
};

inline std::string chainJoint(int i) { return "j" + std::to_string(i); }

// A chain of joints j0 (root) to j<count - 1>, each resting one unit above its parent.
inline Skeleton makeChain(int count) {
    Matrix4x4 rest;
    rest.setRow(3, {0, 1, 0, 1});
    std::vector<SkeletonJoint> joints;
    for (int i = 0; i < count; ++i)
        joints.emplace_back(chainJoint(i), i == 0 ? "" : chainJoint(i - 1), kIdentity4x4, rest);
    Skeleton skeleton;
    skeleton.addJoints(std::move(joints));
    return skeleton;
}

// Every joint of the chain turning and moving at random, 10 frames a second over 2 s.
inline AnimationClip makeMotionClip(int joints, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1, 1);
    AnimationClip clip;
    clip.frameRate = 10;
    clip.loop = 1;
    for (int i = 0; i < joints; ++i) {
        clip.trackNames.push_back(chainJoint(i));
        clip.trackIds.push_back(hashString(chainJoint(i)));
    }
    for (int k = 0; k <= 20; ++k) {
        AnimationFrame frame;
        for (int i = 0; i < joints; ++i) {
            Transform t;
            t.position = {unit(random), 1 + unit(random), unit(random)};
            t.rotation = Quaternion::fromAxisAngle(unit(random), {unit(random), 1, unit(random)}, true);
            frame.transforms.push_back(t);
        }
        clip.frames.push_back(std::move(frame));
    }
    clip.duration = 2;
    return clip;
}

// A chain skeleton and two motion clips, "a" and "b", in a table for the machines to resolve.
struct ChainClips {
    ChainClips(int joints, unsigned seed)
        : skeleton(makeChain(joints)), a(makeMotionClip(joints, seed)), b(makeMotionClip(joints, seed + 1)),
          table{{hashString("a"), &a}, {hashString("b"), &b}} {}
    ChainClips(const ChainClips&) = delete;
    ChainClips& operator=(const ChainClips&) = delete;

    Skeleton skeleton;
    AnimationClip a;
    AnimationClip b;
    ClipTable table;
};

// Two states, each a blend of the clips "a" and "b", with a long fade between them ("go").
inline const char* const kWalkRunMachine = R"(<asmp rid="ASMP">
    <state name="walk"><blender type="lerp" weight="0.3"><input type="clip" source="a" rate="1"/><input type="clip" source="b" rate="1.3"/></blender>
        <path name="go" target="run" duration="100" easing="cubicInOut"/></state>
    <state name="run"><blender type="lerp" weight="0.6"><input type="clip" source="b" rate="2"/><input type="clip" source="a" rate="0.5"/></blender>
        <path name="go" target="walk" duration="100"/></state>
</asmp>)";

enum class Attachments { None, EveryThird };

// Parts on one skeleton, each with a walk-run machine of its own, every other one fading from
// walk to run from clock 0; with EveryThird, every third hangs from joint j2 of the part before.
class Crowd {
public:
    Crowd(size_t count, Skeleton& skeleton, ClipTable& clips, Attachments attachments = Attachments::EveryThird) {
        tinyxml2::XMLDocument document;
        document.Parse(kWalkRunMachine);
        for (size_t i = 0; i < count; ++i) {
            auto machine = std::make_unique<AnimationStateMachine>();
            [[maybe_unused]] const ResourceState loaded = machine->loadFromXml(document.RootElement(), nullptr);
            TQ_ASSERT(loaded == ResourceState::Loaded);
            for (const char* state : {"walk", "run"})
                machine->findState(hashString(state))->tree.root()->resolveClips(clips);
            if (i % 2 == 1)
                machine->followPath(hashString("go"), 0);
            auto part = std::make_unique<Part>();
            part->setSkeleton(&skeleton);
            part->setStateMachine(machine.get());
            part->transform.position = {static_cast<float>(i), 0, 0};
            ++part->transform.version;
            if (attachments == Attachments::EveryThird && i % 3 == 2)
                parts.back()->attachToJoint(part.get(), hashString("j2"));
            machines.push_back(std::move(machine));
            parts.push_back(std::move(part));
        }
    }

    std::vector<std::unique_ptr<AnimationStateMachine>> machines;
    std::vector<std::unique_ptr<Part>> parts;
};

} // namespace tq::test
