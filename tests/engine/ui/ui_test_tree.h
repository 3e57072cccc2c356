#pragma once

#include "engine/ui/ui_component.h"

#include <utility>
#include <vector>

namespace tq::test {

// A component that keeps what its descendants and its parent tell it.
class Recorder : public UIComponent {
public:
    using Event = std::pair<int, UIComponent*>;
    using Events = std::vector<Event>;
    using StateChanges = std::vector<std::pair<NameId, NameId>>;

    Events events;
    StateChanges stateChanges;
    // What onChildEvent answers: false stops the event here.
    bool answer = true;

    bool onChildEvent(int code, UIComponent* child) override {
        events.emplace_back(code, child);
        return answer;
    }
    void onParentStateChanged(NameId oldState, NameId newState) override {
        stateChanges.emplace_back(oldState, newState);
        UIComponent::onParentStateChanged(oldState, newState);
    }
};

} // namespace tq::test
