#pragma once

#include "engine/core/message_subscription_list.h"
#include "engine/input/input_subscription.h"
#include "engine/ui/ui_component.h"

// The lobby of an online pairing: a screen object of the lobby module with its component and
// handler lists and no behaviour of its own (the matchmaker answers "PvPLobby_MenuBtn").
class PvPLobby {
public:
    PvPLobby() = default;
    virtual ~PvPLobby() { unload(); }
    PvPLobby(const PvPLobby&) = delete;
    PvPLobby& operator=(const PvPLobby&) = delete;

    // Game thread: the component leaves the tree and goes; the handlers are dropped.
    void unload() {
        messages.clear();
        inputs.clear();
        if (!root)
            return;
        root->detach();
        delete root;
        root = nullptr;
    }

    tq::UIComponent* root = nullptr;
    tq::MessageSubscriptionList messages;
    tq::InputSubscriptionList inputs;
};
