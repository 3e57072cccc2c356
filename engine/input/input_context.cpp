/*
 * Turns the XML description of actions into buckets keyed by device and key, then matches key
 * changes against them. On reading, readAction gathers an action's inputs and feedback, puts
 * master inputs in front and hands the entry to registerEntry, which files copies sorted by chord
 * length. On a key change, match walks one bucket in that order, checkInputs compares the chord
 * with the manager's records, and postAction collects the floats to send. match depends on the
 * sorting done by registerEntry, and both depend on the states the manager wrote before it called.
 */
#include "engine/input/input_context.h"

#include "engine/core/resource_type_registry.h"
#include "engine/core/text_utils.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/input/input_manager.h"
#include "engine/input/input_names.h"

#include <algorithm>

namespace tq {

TQ_REGISTER_RESOURCE(InputContext, "KCTX");

namespace {

// The file gives the word without its prefix; the normalized word is looked up with "device_" in
// front. Keys and states work the same way with "key_" and "state_".
uint16_t deviceAttribute(const tinyxml2::XMLElement* element) {
    return deviceFromName(("device_" + normalizeInputName(element->Attribute("device"))).c_str());
}

int32_t keyAttribute(const tinyxml2::XMLElement* element) {
    return keyFromName(("key_" + normalizeInputName(element->Attribute("key"))).c_str());
}

// State words separated by blanks or commas; a missing attribute accepts any state.
std::vector<int32_t> stateAttribute(const tinyxml2::XMLElement* element, const char* name) {
    std::vector<int32_t> states;
    const char* text = element->Attribute(name);
    if (!text)
        return states;
    std::vector<std::string> words;
    splitString(normalizeInputName(text), words, " \t\r\n", true);
    for (const std::string& word : words)
        states.push_back(stateFromName(("state_" + word).c_str()));
    return states;
}

bool acceptsState(const std::vector<int32_t>& accepted, int32_t state) {
    return accepted.empty() || std::find(accepted.begin(), accepted.end(), state) != accepted.end();
}

// Keys whose values an action carries when its file asks for nothing else: axes, the first
// twelve gamepad buttons and the pad directions.
bool carriesDefaultFeedback(int32_t key) {
    // Both ranges include their ends: 15 to 26 is twelve keys and 35 to 42 is eight. Key 27, for
    // instance, sends no values unless a request names it.
    return isAxisKey(key) || (key >= 15 && key <= 26) || (key >= 35 && key <= 42);
}

} // namespace

// A null root simply yields no actions and still counts as loaded. Actions are added to those
// already held; nothing is cleared here.
ResourceState InputContext::readXml(const tinyxml2::XMLElement* root, ResourceManager*) {
    for (const tinyxml2::XMLElement* action = root ? root->FirstChildElement("action") : nullptr; action;
         action = action->NextSiblingElement("action"))
        readAction(action);
    return ResourceState::Loaded;
}

// The priority and owner stay, since they belong to the context's place in the manager and not to
// the file's content.
void InputContext::clear() {
    bindings_.clear();
    actionNames_.clear();
}

void InputContext::readAction(const tinyxml2::XMLElement* action) {
    const char* name = action->Attribute("name");
    if (!name)
        return;
    InputActionEntry entry;
    // The same hash that subscribe applies to its action name, which is how a listener and a
    // posted action meet.
    entry.actionId = hashString(name);
    actionNames_[entry.actionId] = name;
    // A missing or unreadable attribute leaves the entry's default, which is to bubble.
    action->QueryBoolAttribute("bubble", &entry.bubble);
    for (const tinyxml2::XMLElement* input = action->FirstChildElement("input"); input;
         input = input->NextSiblingElement("input"))
        entry.inputs.push_back(readBinding(input));
    // Read before the inputs are reordered, so default feedback follows the order of the file and
    // not the order with masters in front.
    readFeedback(action->FirstChildElement("feedback"), entry);
    // Master inputs go to the front, the last one first; the others keep their order behind.
    std::vector<InputBinding> ordered;
    // Inputs A, B, C, D with B and D as masters become D, B, A, C.
    for (InputBinding& input : entry.inputs)
        if (input.master)
            ordered.insert(ordered.begin(), std::move(input));
    // The inputs moved out above still hold their master flag, a plain bool, so this test skips
    // them.
    for (InputBinding& input : entry.inputs)
        if (!input.master)
            ordered.push_back(std::move(input));
    entry.inputs = std::move(ordered);
    registerEntry(entry);
}

InputBinding InputContext::readBinding(const tinyxml2::XMLElement* input) const {
    InputBinding binding;
    binding.device = deviceAttribute(input);
    binding.key = keyAttribute(input);
    input->QueryBoolAttribute("master", &binding.master);
    binding.states = stateAttribute(input, "state");
    binding.previousStates = stateAttribute(input, "prevstate");
    return binding;
}

void InputContext::readFeedback(const tinyxml2::XMLElement* feedback, InputActionEntry& entry) const {
    // Without a feedback element the defaults apply; with one they apply only if its "default"
    // attribute is true. Defaults then come before the requested keys, and a key named by both is
    // sent twice. Listeners read the floats by position, so this order matters.
    bool defaults = !feedback;
    if (feedback)
        feedback->QueryBoolAttribute("default", &defaults);
    if (defaults)
        for (const InputBinding& input : entry.inputs)
            if (carriesDefaultFeedback(input.key))
                entry.feedback.push_back({input.device, input.key});
    if (!feedback)
        return;
    // From the first "request" on, every later element that names a key and a device counts.
    for (const tinyxml2::XMLElement* request = feedback->FirstChildElement("request"); request;
         request = request->NextSiblingElement())
        if (request->Attribute("key") && request->Attribute("device"))
            entry.feedback.push_back({deviceAttribute(request), keyAttribute(request)});
}

// A copy goes under the key of every input; an action with master inputs only under the front
// one (the last master of the file), so changes of its other inputs never trigger it.
void InputContext::registerEntry(const InputActionEntry& entry) {
    // A chord of A and B without a master is filed under both keys, so a change of either one can
    // complete it. An action without inputs is filed nowhere, though its name stays known.
    for (const InputBinding& input : entry.inputs) {
        std::vector<InputActionEntry>& bucket = bindings_[{input.device, input.key}];
        bucket.push_back(entry);
        // match stops at the first entry shorter than one that matched, so it needs this
        // descending order. Chords of equal length stay in the order they were read.
        std::stable_sort(bucket.begin(), bucket.end(), [](const InputActionEntry& a, const InputActionEntry& b) {
            return a.inputs.size() > b.inputs.size();
        });
        // Masters are in front, so the first input decides: D, B, A, C with masters D and B is
        // filed under D alone.
        if (input.master)
            return;
    }
}

bool InputContext::match(uint16_t device, int32_t key, InputManager& manager) {
    if (priority_ < 0)
        return false;
    const auto found = bindings_.find({device, key});
    if (found == bindings_.end())
        return false;
    // Zero means that nothing has matched yet, as no chord is shorter than that. With chords of 3,
    // 2, 2 and 1 inputs where the 3 fails and the first 2 matches and bubbles, the second 2 is
    // still tried and the 1 ends the search.
    size_t bestCount = 0;
    for (const InputActionEntry& entry : found->second) {
        // A longer chord matched: it hides the shorter ones and consumes the change.
        if (entry.inputs.size() < bestCount)
            return true;
        if (!checkInputs(entry, manager))
            continue;
        postAction(entry, manager);
        if (!entry.bubble)
            return true;
        bestCount = entry.inputs.size();
    }
    // Also reached after a match, when the action bubbled and no shorter chord followed; the next
    // context then sees the change as well.
    return false;
}

bool InputContext::checkInputs(const InputActionEntry& entry, const InputManager& manager) const {
    for (const InputBinding& input : entry.inputs) {
        // Axes have no up or down state to compare; an axis input only decides under which key the
        // action is filed.
        if (isAxisKey(input.key))
            continue;
        const KeyRecord* record = manager.keyRecord(input.device, input.key);
        // A device or key outside the manager's table has no record, so a chord that contains one
        // never holds.
        if (!record || !acceptsState(input.states, record->state) ||
            !acceptsState(input.previousStates, record->previousState))
            return false;
    }
    return true;
}

// An axis adds nine floats (value, delta, scale) and a key adds three (value, value2, scale).
// Feedback of one axis and then one key gives 12 floats, with the key's value at index 9. A
// reference outside the table adds nothing, which moves the later values forward.
void InputContext::postAction(const InputActionEntry& entry, InputManager& manager) {
    values_.clear();
    for (const InputFeedbackRef& ref : entry.feedback) {
        if (const AxisRecord* axis = isAxisKey(ref.key) ? manager.axisRecord(ref.device, ref.key) : nullptr) {
            values_.insert(values_.end(), axis->value.begin(), axis->value.end());
            values_.insert(values_.end(), axis->delta.begin(), axis->delta.end());
            values_.insert(values_.end(), axis->scale.begin(), axis->scale.end());
        } else if (const KeyRecord* record = manager.keyRecord(ref.device, ref.key)) {
            values_.insert(values_.end(), {record->value, record->value2, record->scale});
        }
    }
    if (InputActionDispatcher* dispatcher = manager.dispatcher())
        dispatcher->post(entry.actionId, values_);
}

// The view points into actionNames_, so it must not be used after clear() or after the context is
// gone.
std::string_view InputContext::actionName(NameId actionId) const {
    const auto found = actionNames_.find(actionId);
    return found == actionNames_.end() ? std::string_view() : std::string_view(found->second);
}

// The pointer leads into the live table: reading more actions can change the vector behind it, and
// clear() ends its life.
const std::vector<InputActionEntry>* InputContext::bucket(uint16_t device, int32_t key) const {
    const auto found = bindings_.find({device, key});
    return found == bindings_.end() ? nullptr : &found->second;
}

} // namespace tq
