#pragma once

#include "engine/animation/animation_blender_node.h"

#include <memory>
#include <unordered_map>

namespace tq {

// A blend tree: a root node owning its inputs, and an index of the named nodes. Trees come from
// XML; each node is an element with a "type" attribute (a name registered with
// BlenderNodeRegistry) holding its inputs as "input" child elements:
//   <blender type="lerp" weight="0.25">
//     <input type="clip" source="walk.anim" rate="1"/>
//     <input type="clip" source="run.anim" rate="1" name="run"/>
//   </blender>
// An element without a known type makes no node: as an input it is left out, as the root it
// leaves the tree without one. A tree without a root evaluates to the skeleton's rest pose.
//
// The tree prepares its nodes' pose buffers for a skeleton on the first evaluation with it, and
// again whenever another skeleton comes. One thread evaluates a tree at a time.
class BlenderTree {
public:
    // Replaces the tree by the one the element describes (the element is the root node's).
    void load(const tinyxml2::XMLElement* element);
    // Writes the tree's pose into out, an exact copy of the root's result. Without a skeleton
    // out is left as it is.
    void evaluate(float startTime, float now, float rate, Pose& out, const Skeleton* skeleton);
    // The node read last under that name id; null when none. Valid until the tree is loaded
    // again or destroyed.
    AnimationBlenderNode* findNode(NameId id) const;

    AnimationBlenderNode* root() const { return root_.get(); }
    const BlendContext& context() const { return context_; }

private:
    std::unique_ptr<AnimationBlenderNode> build(const tinyxml2::XMLElement* element);

    std::unique_ptr<AnimationBlenderNode> root_;
    const Skeleton* skeleton_ = nullptr;
    std::unordered_map<NameId, AnimationBlenderNode*> nodes_;
    BlendContext context_;
};

} // namespace tq
