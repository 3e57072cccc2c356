/*
 * Keeps two maps behind one reader-writer lock: names lead to type ids, and type ids lead to
 * creators. Making an object by name therefore takes two lookups, and several names can share one
 * creator.
 */
#include "engine/core/resource_type_registry.h"

#include <algorithm>
#include <mutex>

namespace tq {

ResourceTypeRegistry& ResourceTypeRegistry::instance() {
    // Never destroyed: static destructors of other files may still look classes up.
    static ResourceTypeRegistry* registry = new ResourceTypeRegistry;
    return *registry;
}

void ResourceTypeRegistry::registerType(std::string_view name, TypeId id, ResourceCreator creator) {
    std::unique_lock lock(mutex_);
    // Both maps change under one exclusive lock, so no reader finds the new name before its
    // creator.
    names_[std::string(name)] = id;
    creators_[id] = creator;
}

void ResourceTypeRegistry::registerAlias(std::string_view alias, TypeId id) {
    std::unique_lock lock(mutex_);
    names_[std::string(alias)] = id;
}

TypeId ResourceTypeRegistry::typeIdOf(std::string_view name) const {
    std::shared_lock lock(mutex_);
    const auto found = names_.find(name);
    return found == names_.end() ? 0 : found->second;
}

std::vector<TypeId> ResourceTypeRegistry::typeIds() const {
    std::vector<TypeId> ids;
    {
        std::shared_lock lock(mutex_);
        for (const auto& [id, creator] : creators_)
            ids.push_back(id);
    }
    // The hash map's order is unspecified; sorting makes the result repeatable.
    std::sort(ids.begin(), ids.end());
    return ids;
}

Resource* ResourceTypeRegistry::createById(TypeId id) const {
    ResourceCreator creator = nullptr;
    {
        std::shared_lock lock(mutex_);
        const auto found = creators_.find(id);
        if (found != creators_.end())
            creator = found->second;
    }
    // Called after the lock is released, so a constructor may use the registry itself without
    // deadlocking.
    return creator ? creator() : nullptr;
}

} // namespace tq
