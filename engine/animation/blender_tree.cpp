/*
 * Builds a tree of blend nodes from XML and evaluates it into a caller's pose. build recurses
 * through the inputs and indexes named nodes by raw pointer, while ownership stays with each
 * parent and finally root_. evaluate prepares the nodes when the skeleton changes, then copies the
 * root's result if it lies in another buffer.
 */
#include "engine/animation/blender_tree.h"

#include "engine/animation/blender_node_registry.h"
#include "engine/animation/skeleton.h"

namespace tq {

void BlenderTree::load(const tinyxml2::XMLElement* element) {
    root_.reset();
    nodes_.clear();
    // Forgetting the skeleton makes the next evaluate call setSkeleton on the new nodes.
    skeleton_ = nullptr;
    root_ = build(element);
}

std::unique_ptr<AnimationBlenderNode> BlenderTree::build(const tinyxml2::XMLElement* element) {
    const char* type = element ? element->Attribute("type") : nullptr;
    if (!type || !*type)
        return nullptr;
    std::unique_ptr<AnimationBlenderNode> node = BlenderNodeRegistry::instance().create(type);
    if (!node)
        return nullptr;
    for (const tinyxml2::XMLElement* child = element->FirstChildElement("input"); child;
         child = child->NextSiblingElement("input"))
        if (std::unique_ptr<AnimationBlenderNode> input = build(child))
            node->inputs.push_back(std::move(input));
    node->readXml(element);
    // Inputs were indexed during the recursion above, so a parent replaces a node of the same name
    // beneath it.
    if (!node->name.empty())
        nodes_[hashString(node->name)] = node.get();
    return node;
}

void BlenderTree::evaluate(float startTime, float now, float rate, Pose& out, const Skeleton* skeleton) {
    if (!skeleton)
        return;
    if (skeleton != skeleton_) {
        skeleton_ = skeleton;
        if (root_)
            root_->setSkeleton(skeleton);
    }
    context_ = {.startTime = startTime, .now = now, .rate = rate, .skeleton = skeleton};
    if (!root_) {
        skeleton->restPose(out);
        return;
    }
    // A sampler writes only the joints its clip tracks, the others showing the rest pose of its
    // own buffer, never what out held before; other roots write straight into out.
    const Pose* result = root_->writesWholePose() ? root_->evaluate(context_, out) : root_->evaluateOwn(context_);
    // A root may return a buffer of its own or of an input, so the pointer tells whether out still
    // needs the pose.
    if (result != &out)
        out = *result;
}

AnimationBlenderNode* BlenderTree::findNode(NameId id) const {
    const auto found = nodes_.find(id);
    return found == nodes_.end() ? nullptr : found->second;
}

} // namespace tq
