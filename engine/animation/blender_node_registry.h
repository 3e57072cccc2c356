#pragma once

#include "engine/animation/animation_blender_node.h"
#include "engine/core/thread_annotations.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tq {

// Makes a new node of one class with its defaults.
using BlenderNodeCreator = std::unique_ptr<AnimationBlenderNode> (*)();

// The process-wide table of blend-node classes by type name (exact, case-sensitive), which tree
// XML names in its "type" attributes. Classes register from static initialisers
// (TQ_REGISTER_BLENDER_NODE); the table is made on first use, from whichever thread comes first,
// and is never destroyed, so late static destructors may still use it.
class BlenderNodeRegistry {
public:
    static BlenderNodeRegistry& instance();

    // A later registration of the same name replaces the earlier one.
    void registerNode(std::string_view name, BlenderNodeCreator creator);
    // A new node of the class registered under the name; null for an unknown name.
    std::unique_ptr<AnimationBlenderNode> create(std::string_view name) const;

    template <class T>
    static bool registerClass(std::initializer_list<std::string_view> names) {
        const BlenderNodeCreator creator = []() -> std::unique_ptr<AnimationBlenderNode> {
            return std::make_unique<T>();
        };
        for (std::string_view name : names)
            instance().registerNode(name, creator);
        return true;
    }

private:
    BlenderNodeRegistry() = default;

    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };

    mutable Mutex mutex_;
    std::unordered_map<std::string, BlenderNodeCreator, NameHash, std::equal_to<>> creators_ TQ_GUARDED_BY(mutex_);
};

} // namespace tq

#define TQ_BLENDER_CONCAT_(a, b) a##b
#define TQ_BLENDER_CONCAT(a, b) TQ_BLENDER_CONCAT_(a, b)

// Registers a node class under each of the names, in its source file:
//   TQ_REGISTER_BLENDER_NODE(LinearMixer, "LinearMixer", "lerp");
#define TQ_REGISTER_BLENDER_NODE(cls, ...)                                                 \
    [[maybe_unused]] static const bool TQ_BLENDER_CONCAT(tqBlenderRegistered_, __LINE__) = \
        ::tq::BlenderNodeRegistry::registerClass<cls>({__VA_ARGS__})
