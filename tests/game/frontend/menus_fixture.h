#pragma once

#include "engine/core/message_bus.h"
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_text_component.h"
#include "game/frontend/menu_services.h"
#include "tests/game/frontend/lobby_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <string_view>

namespace tq::test {

// Services of their own for a menu loaded alone, without a lobby: no language, profile, system
// or match.
struct BareMenuServices {
    ResourceManager resources;
    UIManager ui;
    InputActionDispatcher actions;
    MessageBus bus;
    std::atomic<StringTable*> strings{nullptr};
    PlayerProfile* current = nullptr;
    FrontEndSystem* system = nullptr;
    GameModule* match = nullptr;
    const MenuServices services{resources, ui, actions, bus, strings, current, system, match};
};

// The front end brought to its main menu, whose screens a test clicks through by component name:
// the pointer goes to the middle of the named component, found in the interface's tree.
class MenusFixture : public LobbyFixture {
protected:
    // From the start-up through the intro, whose background is clicked; the main menu shows.
    void reachMainMenu() {
        reachIntro();
        passIntro();
    }
    void passIntro() {
        clickOn("MainPSIntro_Background");
        advance(0.6);
    }

    // The component of the name in the interface's tree; fails the test when there is none.
    UIComponent* find(std::string_view name) {
        UIComponent* found = provider_.uiManager.root.findByName<UIComponent>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    std::string shown(std::string_view name) {
        auto* text = componentCast<UITextComponent>(find(name));
        return text ? text->text() : std::string("<no text>");
    }

    // The middle of the component's hit box in the view (0 to 1, y up).
    Vector2 middleOf(std::string_view name) {
        UIComponent* component = find(name);
        if (!component)
            return {-1, -1};
        component->refreshHitBox();
        const Vector3 low = component->hitBox.minimum(), high = component->hitBox.maximum();
        const Vector2 middle{(low.x + high.x) / 2, (low.y + high.y) / 2};
        // The interface's world is as wide as the view's aspect, or as high as its inverse.
        const UIManager& ui = provider_.uiManager;
        if (ui.viewAspect >= ui.designAspect)
            return {middle.x / ui.viewAspect, middle.y};
        return {middle.x, middle.y * ui.viewAspect};
    }
    void clickOn(std::string_view name) {
        const Vector2 at = middleOf(name);
        click(at.x, at.y);
    }
    // Two clicks within the double-click time: the second is the double click.
    void doubleClickOn(std::string_view name) {
        clickOn(name);
        clickOn(name);
    }

    StringTable& strings() { return *provider_.stringTable; }
};

} // namespace tq::test
