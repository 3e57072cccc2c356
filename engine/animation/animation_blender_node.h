#pragma once

#include "engine/core/name_id.h"
#include "engine/core/transform.h"

#include <tinyxml2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tq {

class AnimationClip;
class ClipSampler;
class ResourceManager;
class Skeleton;

// One local transform per joint, in the skeleton's joint order.
using Pose = std::vector<Transform>;
// Clips by the name id of their source path, as callers hand them to a tree.
using ClipTable = std::unordered_map<NameId, AnimationClip*>;

// What one evaluation of a tree hands down to its nodes.
struct BlendContext {
    // Clock time at which the state owning the tree became active; samplers count clip time
    // from it.
    float startTime = 0;
    float now = 0;
    // Playback-rate multiplier for every sampler of the tree.
    float rate = 1;
    // Never null while nodes evaluate.
    const Skeleton* skeleton = nullptr;
};

// The value of the element's attribute named key; else the text of its first child element of
// that name; else null.
const char* readXmlValue(const tinyxml2::XMLElement* element, const char* key);
// One number through readXmlValue into value; false (value untouched) when absent or unreadable.
bool readXmlFloat(const tinyxml2::XMLElement* element, const char* key, float& value);
// Up to two numbers separated by blanks; each one read is written. False when none reads.
bool readXmlFloatPair(const tinyxml2::XMLElement* element, const char* key, float& first, float& second);

// A node of a blend tree. Samplers (leaves) read clips or the skeleton; mixers (inner nodes)
// combine the poses of their inputs by weights.
//
// Evaluation writes the node's pose into `out` and returns it, or returns the pose of one of
// its inputs unchanged (leaving `out` untouched): callers always use the returned pose. Every
// node keeps a pose buffer of its own, sized when a skeleton is bound, so a tree evaluated every
// frame allocates nothing once bound.
//
// Parameters are floats read through a pointer that starts at the node's own value:
// setParameter writes the own value (no effect while bound), bindParameter points the node at
// a caller's float (the caller keeps it alive as long as the node), unbindParameter points it
// back. Each class says which indices it takes; others are refused (false).
//
// A node belongs to one tree and is evaluated by one thread at a time; it has no lock.
class AnimationBlenderNode {
public:
    AnimationBlenderNode() = default;
    AnimationBlenderNode(const AnimationBlenderNode&) = delete;
    AnimationBlenderNode& operator=(const AnimationBlenderNode&) = delete;
    virtual ~AnimationBlenderNode() = default;

    virtual bool setParameterArray(const std::vector<float>& values);
    virtual bool setParameter(uint64_t index, float value);
    virtual bool bindParameterArray(const std::vector<float>* values);
    virtual bool bindParameter(uint64_t index, const float* value);
    virtual ClipSampler* asClipSampler();
    // Seconds: the longest of the inputs' durations, 0 without inputs.
    virtual float duration() const;
    virtual uint64_t parameterCount() const;
    virtual uint64_t bindingCount() const;
    virtual bool unbindParameter(uint64_t index);
    virtual Pose* evaluate(const BlendContext& context, Pose& out) = 0;
    // Evaluates into the node's own pose.
    virtual Pose* evaluateOwn(const BlendContext& context);
    // Told before the pose buffers are prepared for a skeleton.
    virtual void onSkeleton(const Skeleton* skeleton);
    // The base passes these three to every input in order.
    virtual void resolveResources(ResourceManager& manager);
    virtual void resolveClips(ClipTable& clips);
    virtual void restart(float time);
    // The class's own keys, then the name.
    virtual void readXml(const tinyxml2::XMLElement* element);
    // Whether evaluate writes every joint of out (or hands back another pose) rather than only
    // some of them over what out held; true unless a class says otherwise. A tree evaluates
    // such a root straight into its output, saving a copy.
    virtual bool writesWholePose() const { return true; }

    // Prepares this subtree for the skeleton: onSkeleton, the own pose set to its rest pose,
    // then every input in order.
    void setSkeleton(const Skeleton* skeleton);

    std::vector<std::unique_ptr<AnimationBlenderNode>> inputs;
    Pose pose;
    std::string name;

protected:
    // Input k's pose in this context (k must exist).
    Pose* input(size_t k, const BlendContext& context) { return inputs[k]->evaluateOwn(context); }
    // What a mixer yields when it lacks an input it reads: input 0 alone, or, without inputs,
    // the rest pose written into out.
    Pose* standIn(const BlendContext& context, Pose& out);
};

} // namespace tq
