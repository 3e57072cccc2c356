#pragma once

#include "tests/engine/input/fake_raw_input.h"
#include "tests/engine/input/input_script.h"

#include <string>
#include <utility>
#include <vector>

namespace tq::test {

// Drives a feed with reports from a fake system and records the key changes that reach the input
// contexts: listen() binds one action to every change of each (device, key) pair, named
// "Device.Key" as in "Keyboard0.Rcontrol", so fired() gives the notifications in order.
class FeedScript : public InputScript {
protected:
    void listen(const std::vector<std::pair<std::string, std::string>>& keys) {
        std::string text = "<kctx>";
        for (const auto& [device, key] : keys)
            text += "<action name=\"" + device + "." + key + "\"><input device=\"" + device + "\" key=\"" + key +
                    "\"/></action>";
        manager.pushContext(load(text + "</kctx>"), 0);
        for (const auto& [device, key] : keys)
            watch({(device + "." + key).c_str()});
    }

    const KeyRecord& key(uint16_t device, const char* name) { return *manager.keyRecord(device, keyFromName(name)); }
    const AxisRecord& axis(uint16_t device, int32_t axisKey) { return *manager.axisRecord(device, axisKey); }

    FakeRawInput system;
};

} // namespace tq::test
