/*
 * Gives blend tree nodes their XML value readers and the behaviour they have unless a class
 * overrides it. By default a node refuses parameters, and requests to resolve, restart or take a
 * skeleton travel down the tree through its inputs. setSkeleton fills the pose buffer that
 * evaluateOwn later hands to evaluate as output, so a tree is bound to a skeleton before it is
 * evaluated.
 */
#include "engine/animation/animation_blender_node.h"

#include "engine/animation/skeleton.h"

#include <algorithm>
#include <cstdio>

namespace tq {

const char* readXmlValue(const tinyxml2::XMLElement* element, const char* key) {
    if (!element)
        return nullptr;
    if (const char* attribute = element->Attribute(key))
        return attribute;
    // An attribute wins over a child element of the same name. A child without text gives null,
    // which the number readers treat as absent.
    const tinyxml2::XMLElement* child = element->FirstChildElement(key);
    return child ? child->GetText() : nullptr;
}

bool readXmlFloat(const tinyxml2::XMLElement* element, const char* key, float& value) {
    const char* text = readXmlValue(element, key);
    float read = 0;
    if (!text || std::sscanf(text, "%f", &read) != 1)
        return false;
    value = read;
    return true;
}

bool readXmlFloatPair(const tinyxml2::XMLElement* element, const char* key, float& first, float& second) {
    const char* text = readXmlValue(element, key);
    float a = 0;
    float b = 0;
    const int read = text ? std::sscanf(text, "%f %f", &a, &b) : 0;
    // sscanf gives -1 for blank text, so the count is compared with 1 and not merely tested for
    // nonzero. The text "0.5" changes first, leaves second as it was and still returns true.
    if (read >= 1)
        first = a;
    if (read == 2)
        second = b;
    return read >= 1;
}

bool AnimationBlenderNode::setParameterArray(const std::vector<float>&) { return false; }

bool AnimationBlenderNode::setParameter(uint64_t, float) { return false; }

bool AnimationBlenderNode::bindParameterArray(const std::vector<float>*) { return false; }

bool AnimationBlenderNode::bindParameter(uint64_t, const float*) { return false; }

ClipSampler* AnimationBlenderNode::asClipSampler() { return nullptr; }

float AnimationBlenderNode::duration() const {
    float longest = 0;
    for (const auto& node : inputs)
        longest = std::max(longest, node->duration());
    return longest;
}

uint64_t AnimationBlenderNode::parameterCount() const { return 0; }

uint64_t AnimationBlenderNode::bindingCount() const { return 0; }

bool AnimationBlenderNode::unbindParameter(uint64_t) { return false; }

Pose* AnimationBlenderNode::evaluateOwn(const BlendContext& context) { return evaluate(context, pose); }

void AnimationBlenderNode::onSkeleton(const Skeleton*) {}

void AnimationBlenderNode::resolveResources(ResourceManager& manager) {
    for (const auto& node : inputs)
        node->resolveResources(manager);
}

void AnimationBlenderNode::resolveClips(ClipTable& clips) {
    for (const auto& node : inputs)
        node->resolveClips(clips);
}

void AnimationBlenderNode::restart(float time) {
    for (const auto& node : inputs)
        node->restart(time);
}

void AnimationBlenderNode::readXml(const tinyxml2::XMLElement* element) {
    const char* text = readXmlValue(element, "name");
    name = text ? text : "";
}

void AnimationBlenderNode::setSkeleton(const Skeleton* skeleton) {
    onSkeleton(skeleton);
    // Without a skeleton the buffer keeps its former size and contents, though onSkeleton and the
    // inputs are still told.
    if (skeleton)
        skeleton->restPose(pose);
    for (const auto& node : inputs)
        node->setSkeleton(skeleton);
}

Pose* AnimationBlenderNode::standIn(const BlendContext& context, Pose& out) {
    if (!inputs.empty())
        return input(0, context);
    context.skeleton->restPose(out);
    return &out;
}

} // namespace tq
