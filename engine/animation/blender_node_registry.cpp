/*
 * Maps type names to creator functions under a mutex, so that blend nodes can be made from a name.
 */
#include "engine/animation/blender_node_registry.h"

namespace tq {

BlenderNodeRegistry& BlenderNodeRegistry::instance() {
    static BlenderNodeRegistry* registry = new BlenderNodeRegistry;
    return *registry;
}

void BlenderNodeRegistry::registerNode(std::string_view name, BlenderNodeCreator creator) {
    LockGuard lock(mutex_);
    creators_[std::string(name)] = creator;
}

std::unique_ptr<AnimationBlenderNode> BlenderNodeRegistry::create(std::string_view name) const {
    BlenderNodeCreator creator = nullptr;
    {
        // The lock covers the lookup alone; the creator runs after its release, so node
        // construction never holds the mutex.
        LockGuard lock(mutex_);
        const auto found = creators_.find(name);
        if (found != creators_.end())
            creator = found->second;
    }
    return creator ? creator() : nullptr;
}

} // namespace tq
