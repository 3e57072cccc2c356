#pragma once

#include "engine/input/input_action_dispatcher.h"
#include "engine/input/input_context.h"
#include "engine/input/input_manager.h"
#include "engine/input/input_names.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <initializer_list>
#include <memory>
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

    // A context read from the text of a ".kctx" file; it lives as long as the test.
    InputContext* load(const char* text) {
        tinyxml2::XMLDocument doc;
        EXPECT_EQ(doc.Parse(text), tinyxml2::XML_SUCCESS);
        contexts.push_back(std::make_unique<InputContext>());
        contexts.back()->readXml(doc.RootElement());
        return contexts.back().get();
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

    InputManager manager;
    InputActionDispatcher dispatcher;
    std::vector<std::unique_ptr<InputContext>> contexts;
    std::vector<InputSubscription> handles;

private:
    std::vector<std::string> fired_;
    std::vector<std::vector<float>> values_;
    std::vector<std::vector<float>> lastValues_;
};

using Actions = std::vector<std::string>;

} // namespace tq::test
