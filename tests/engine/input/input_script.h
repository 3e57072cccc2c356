#pragma once

#include "engine/core/resource_manager.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/input/input_context.h"
#include "engine/input/input_manager.h"
#include "engine/input/input_names.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tq::test {

inline constexpr uint16_t kMouse0 = 1;
inline constexpr uint16_t kKeyboard0 = 17;
inline constexpr uint16_t kGamepad0 = 33;

// Drives an input manager with scripted key changes and collects the actions that reach the
// game thread: contexts are read from ".kctx" text, watched actions are recorded in the order
// the dispatcher delivers them.
class InputScript : public ::testing::Test {
protected:
    InputScript() { manager.setDispatcher(&dispatcher); }

    // A context loaded from a ".kctx" file of the given text (whose root needs no rid); the
    // resource manager keeps it for the test's life.
    InputContext* load(std::string text) {
        if (text.find("rid=") == std::string::npos)
            text.insert(text.find('>'), " rid=\"KCTX\"");
        const std::string path = dir.write("context" + std::to_string(contexts.size()) + ".kctx", text);
        contexts.push_back(resourceCast<InputContext>(resources.get(path)));
        EXPECT_TRUE(contexts.back() && contexts.back()->state() == ResourceState::Loaded) << text;
        return contexts.back();
    }

    void watch(std::initializer_list<const char*> actions) {
        for (const char* action : actions)
            handles.push_back(dispatcher.subscribe(action, [this, name = std::string(action)](const InputEvent& e) {
                fired_.push_back(name);
                values_.emplace_back(e.values, e.values + e.valueCount);
                return true;
            }));
        dispatcher.dispatch();
    }

    void press(const char* key, uint16_t device = kKeyboard0) { manager.pressKey(keyFromName(key), device); }
    void release(const char* key, uint16_t device = kKeyboard0) { manager.releaseKey(keyFromName(key), device); }

    // The watched actions delivered since the last call, in order.
    std::vector<std::string> fired() {
        dispatcher.dispatch();
        lastValues_ = std::exchange(values_, {});
        return std::exchange(fired_, {});
    }
    // The floats of each action returned by the last call of fired().
    const std::vector<std::vector<float>>& values() const { return lastValues_; }

    TempDir dir;
    ResourceManager resources;
    std::vector<InputContext*> contexts;
    InputManager manager;
    InputActionDispatcher dispatcher;
    std::vector<InputSubscription> handles;

private:
    std::vector<std::string> fired_;
    std::vector<std::vector<float>> values_;
    std::vector<std::vector<float>> lastValues_;
};

using Actions = std::vector<std::string>;

} // namespace tq::test
