#pragma once

#include <atomic>

namespace tq {
class InputActionDispatcher;
class MessageBus;
class ResourceManager;
class StringTable;
class UIManager;
} // namespace tq

class FrontEndSystem;
class GameModule;
class PlayerProfile;

// What the menus of the main menu work with (the options, credits, profile and achievements
// screens): the lobby hands them its own services; all outlive the menus.
// For screens that change no settings and start no match of their own.
inline FrontEndSystem* const kNoFrontEndSystem = nullptr;
inline GameModule* const kNoMatchModule = nullptr;

struct MenuServices {
    tq::ResourceManager& resources;
    tq::UIManager& ui;
    tq::InputActionDispatcher& actions;
    tq::MessageBus& bus;
    // The holders of the current language's table and of the current player profile (null: none).
    std::atomic<tq::StringTable*>& strings;
    PlayerProfile* const& currentProfile;
    // The volumes, language, video settings and profile slots; null: the menus that change them
    // show nothing.
    FrontEndSystem* const& system;
    // The match, whose progress hides the options' video tab; null: none.
    GameModule* const& match;
};
