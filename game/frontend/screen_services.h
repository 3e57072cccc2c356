#pragma once

namespace tq {
class InputActionDispatcher;
class MessageBus;
class ResourceManager;
class UIManager;
} // namespace tq

class PlayerProfile;

// What a screen of the front end works with, taken from the lobby's services; all outlive the
// screen. The bus and the dispatcher are the ones the interface's events and actions reach.
struct ScreenServices {
    tq::ResourceManager& resources;
    tq::UIManager& ui;
    tq::MessageBus& bus;
    tq::InputActionDispatcher& actions;
    // The holder of the current player profile (null: none).
    PlayerProfile* const& currentProfile;
};
