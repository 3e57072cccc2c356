#pragma once

#include "engine/core/name_id.h"

#include <initializer_list>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tq {

class Resource;

// Makes a new default-constructed resource of one class (state NotLoaded, ownership Caller).
using ResourceCreator = Resource* (*)();

// The process-wide table of resource classes: which type id a name (an XML "rid", a class
// name, an alias) denotes, and how an empty object of a type id is made. Classes register from
// static initialisers (TQ_REGISTER_RESOURCE); the registry is created on first use, so it
// exists whichever initialiser runs first, and lives until the process ends.
class ResourceTypeRegistry {
public:
    static ResourceTypeRegistry& instance();

    // names[name] = id and creators[id] = creator, each replacing an earlier entry.
    void registerType(std::string_view name, TypeId id, ResourceCreator creator);
    // names[alias] = id, without a creator of its own.
    void registerAlias(std::string_view alias, TypeId id);
    // The id of a name (exact, case-sensitive); 0 when it is not registered.
    TypeId typeIdOf(std::string_view name) const;
    // A new resource from the id's creator; null when none is registered.
    Resource* createById(TypeId id) const;
    // Every type id with a creator, in ascending order (for tools and fuzzing).
    std::vector<TypeId> typeIds() const;

    // Registers class T (declared with TQ_RESOURCE_CLASS or TQ_RESOURCE_CLASS_TAG) under its
    // class name and the given aliases, all naming its type id.
    template <class T>
    static bool registerClass(std::initializer_list<std::string_view> aliases) {
        ResourceTypeRegistry& registry = instance();
        registry.registerType(T::kTypeName, T::kTypeId, []() -> Resource* { return new T(); });
        for (std::string_view alias : aliases)
            registry.registerAlias(alias, T::kTypeId);
        return true;
    }

private:
    ResourceTypeRegistry() = default;

    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };

    // Registrations come from static initialisers before other threads exist; the lock keeps
    // a later registration (tests, tools) safe against readers all the same.
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::string, TypeId, NameHash, std::equal_to<>> names_;
    std::unordered_map<TypeId, ResourceCreator> creators_;
};

} // namespace tq

#define TQ_RESOURCE_CONCAT_(a, b) a##b
#define TQ_RESOURCE_CONCAT(a, b) TQ_RESOURCE_CONCAT_(a, b)

// Registers a resource class at static initialisation, in its source file:
//   TQ_REGISTER_RESOURCE(ResourceLibrary, "RLIB");
//   TQ_REGISTER_RESOURCE(MeshData);            // a literal-tag class takes no aliases
// Each alias names the class's type id, never its own letters.
#define TQ_REGISTER_RESOURCE(cls, ...)                                       \
    [[maybe_unused]] static const bool TQ_RESOURCE_CONCAT(tqResourceRegistered_, __LINE__) = \
        ::tq::ResourceTypeRegistry::registerClass<cls>({__VA_ARGS__})
