#pragma once

#include "engine/core/name_id.h"
#include "engine/core/resource.h"

#include <tinyxml2.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tq {

class InputManager;

// A device's key: the place in a context where actions are registered.
struct InputBindingKey {
    uint16_t device = 0;
    int32_t key = 0;
    bool operator==(const InputBindingKey&) const = default;
};

struct InputBindingKeyHash {
    size_t operator()(const InputBindingKey& k) const {
        return std::hash<uint64_t>{}((static_cast<uint64_t>(k.device) << 32) | static_cast<uint32_t>(k.key));
    }
};

// One input of a chord: the key must be in one of the states and have come from one of the
// previous states (an empty list accepts any).
struct InputBinding {
    uint16_t device = 0;
    int32_t key = 0;
    std::vector<int32_t> states;
    std::vector<int32_t> previousStates;
    bool master = false;
};

// A key or axis whose values travel with an action.
struct InputFeedbackRef {
    uint16_t device = 0;
    int32_t key = 0;
};

struct InputActionEntry {
    NameId actionId = 0;
    // True: a match leaves the later actions of the same key to be tried.
    bool bubble = true;
    std::vector<InputBinding> inputs;
    std::vector<InputFeedbackRef> feedback;
};

// Binds chords of device keys in given states to named actions, read from a ".kctx" file (rid
// "InputContext" or "KCTX"). The input manager offers each key change to its active contexts; a
// context tries the actions registered under that key, longest chords first, posts those whose
// chord holds in the manager's table and answers whether the change was consumed.
//
// A context is read completely before it is pushed; while pushed, it is matched on the window
// thread under the input manager's context lock.
class InputContext : public Resource {
    TQ_RESOURCE_CLASS(InputContext)

    // Reads every "action" child of the root; nothing in the file makes reading fail.
    ResourceState readXml(const tinyxml2::XMLElement* root, ResourceManager* manager) override;
    void clear() override;

    // Window thread. Tries the actions of the device's key; true when the change is consumed
    // (a longer chord hid shorter ones, or a non-bubbling action matched).
    bool match(uint16_t device, int32_t key, InputManager& manager);
    // Whether every input of the chord is in an accepted state; axis inputs always are.
    bool checkInputs(const InputActionEntry& entry, const InputManager& manager) const;
    // Gathers the action's feedback values and posts it to the manager's dispatcher, if any.
    void postAction(const InputActionEntry& entry, InputManager& manager);

    // Set by the input manager; a negative priority disables the context.
    int32_t priority() const { return priority_; }
    InputManager* owner() const { return owner_; }
    // The name of an action read by this context; empty when there is none.
    std::string_view actionName(NameId actionId) const;
    // The actions registered under a device's key, longest chords first; null when none.
    const std::vector<InputActionEntry>* bucket(uint16_t device, int32_t key) const;

    // Reads one "action" element into the bindings; reading an element again after changing its
    // attributes adds further bindings. Not while the context is pushed: the window thread
    // matches pushed contexts.
    void readAction(const tinyxml2::XMLElement* action);

private:
    friend class InputManager;

    InputBinding readBinding(const tinyxml2::XMLElement* input) const;
    void readFeedback(const tinyxml2::XMLElement* feedback, InputActionEntry& entry) const;
    void registerEntry(const InputActionEntry& entry);

    std::unordered_map<InputBindingKey, std::vector<InputActionEntry>, InputBindingKeyHash> bindings_;
    std::unordered_map<NameId, std::string> actionNames_;
    int32_t priority_ = 0;
    InputManager* owner_ = nullptr;
    // Scratch for the values of the action being posted; window thread only.
    std::vector<float> values_;
};

} // namespace tq
