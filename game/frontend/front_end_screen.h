#pragma once

#include "engine/core/message_subscription_list.h"
#include "engine/input/input_subscription.h"

namespace tq {
class UIComponent;
struct Message;
} // namespace tq

// What every screen of the front end keeps: the root loaded from its layout and the bus and input
// subscriptions of its handlers. A screen is a member of the lobby. Its load builds it on a loader
// task, which holds a rendering context of its own, and binds its handlers; the lobby enters it on
// the game thread once the task has reported; unload deletes the root and drops the handlers. A
// screen that starts another module first deactivates its own subscriptions and timers. A screen
// whose layout is still to be made loads nothing and shows nothing, and the lobby goes through
// its states all the same.
class FrontEndScreen {
public:
    FrontEndScreen() = default;
    virtual ~FrontEndScreen() = default;
    FrontEndScreen(const FrontEndScreen&) = delete;
    FrontEndScreen& operator=(const FrontEndScreen&) = delete;

    // Game thread: the root leaves the interface's tree and is deleted; the handlers are dropped.
    void unload();

    // Null until loaded, and when the layout did not load.
    tq::UIComponent* root = nullptr;
    tq::MessageSubscriptionList messages;
    tq::InputSubscriptionList inputs;
};

// A pointer-up of the first key that is a click (released inside the component it was pressed
// on) or the second click of a double click: what the arrows of the menus step on.
bool isClickOrDoubleClick(const tq::Message& message);
