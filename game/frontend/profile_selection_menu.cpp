/*
 * Runs the popup in which the player picks or resets a profile slot, by mouse or by gamepad.
 * load() has to come first: it stores the services the other methods use, replaces an earlier
 * popup, fills the slots and subscribes their buttons; open() then adds the tree to the screen and
 * fades it in. Choosing a slot selects its profile and closes the popup. Resetting goes through a
 * warning, and pendingDelete carries the slot from the question to the answer.
 */
#include "game/frontend/profile_selection_menu.h"

#include "engine/animation/tween_animator.h"
#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/platform_settings.h"
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_messages.h"
#include "engine/ui/ui_pointer.h"
#include "game/frontend/lobby_module.h"
#include "game/frontend/menu_services.h"
#include "game/player/player_profile.h"

#include <cstring>

namespace {

namespace msg = tq::ui_message;

constexpr const char* kWarningName = "MainMenu_WarningDeletePopUp";
constexpr float kWarningHideTime = 0.01f;
// Name stems: slotPart appends the slot's own name. The texts in kSlotTexts must also be listed
// here, since showSlot relies on complete() having found them.
constexpr const char* kSlotParts[] = {"MainMenu_SkillButtonFront", "MainMenu_NoBtnbg", "MainMenu_ChooseUserLevelText",
                                      "MainMenu_ChooseUserSkillsText", "MainMenu_ChooseUserStarsText"};
constexpr const char* kSlotTexts[] = {"MainMenu_ChooseUserLevelText", "MainMenu_ChooseUserSkillsText",
                                      "MainMenu_ChooseUserStarsText"};
constexpr const char* kCheatProfiles[] = {"data/player/cheat1.xml", "data/player/cheat2.xml"};
// Paired with kCheatProfiles by position: the first file goes to slot 3, the second to slot 2,
// counted from 0.
constexpr uint32_t kCheatSlots[] = {3, 2};
constexpr const char* kNeverPlayed = "-";
// The focus press codes of a slot's button.
constexpr int32_t kFocusChoose = 0;
constexpr int32_t kFocusReset = 2;
constexpr int32_t kFocusClose = 3;

// The slot indexes kSlotNames unchecked, so callers must pass one below its size.
std::string slotPart(const char* part, uint32_t slot) {
    return std::string(part) + ProfileSelectionMenu::kSlotNames[slot];
}

template <class T>
T* payloadPointer(const tq::Message& m, uint32_t offset) {
    // The payload is raw storage that need not be aligned for a pointer, so the value is copied
    // out instead of being read through a cast.
    T* pointer = nullptr;
    std::memcpy(&pointer, m.payload + offset, sizeof pointer);
    return pointer;
}

// The clicked button is fully faded in: a warning on its way in or out takes no answer.
bool opaqueClick(const tq::Message& m) {
    const auto* button = payloadPointer<tq::UIComponent>(m, msg::kComponentOffset);
    return tq::isUIClick(m, 0) && button && button->alpha >= 1.0f;
}

void playScript(tq::UIComponent* component, const char* script, uint32_t channel) {
    if (component)
        component->getTweenAnimator().playScript(script, channel);
}

} // namespace

void ProfileSelectionMenu::load(const MenuServices& services) {
    services_ = &services;
    // Loading again first removes the previous tree and its subscriptions, so no button answers
    // twice.
    dropPopup();
    root = tq::resourceCast<tq::UIComponent>(services.resources.get(kLayoutPath));
    if (!root) {
        tq::logLine("Profiles: the layout %s did not load; no popup", kLayoutPath);
        return;
    }
    // The menu keeps the tree from here on, and dropPopup deletes it.
    root->release();
    // Checked before the slots are filled, because showSlot dereferences both the parts and the
    // system. On failure dropPopup leaves root null, and open() then does nothing.
    if (!complete() || !services.system) {
        dropPopup();
        return;
    }
    // Starts fully transparent, so that open() has something to fade in from.
    root->setAlpha(0.0f, true);
    warning = root->findByName<tq::UIComponent>(kWarningName);
    warning->fadeAlpha(kWarningHideTime, false);
    if (tq::StringTable* strings = services.strings.load()) {
        strings->setValue("TotalSpellsCount", PlayerProfile::kDiscoverableSkills);
        strings->setValue("TotalStarsCount", "111");
    }
    for (uint32_t slot = 0; slot < kSlotNames.size(); ++slot) {
        showSlot(slot);
        subscribeSlot(slot);
    }
    subscribeWarning();
    subscribeCheatProfiles();
}

// The parts every slot and the warning need; the first missing one is logged.
bool ProfileSelectionMenu::complete() const {
    for (uint32_t slot = 0; slot < kSlotNames.size(); ++slot) {
        for (const char* part : kSlotParts) {
            const std::string name = slotPart(part, slot);
            if (!root->findByName<tq::UIComponent>(name)) {
                tq::logLine("Profiles: %s has no \"%s\"; no popup", kLayoutPath, name.c_str());
                return false;
            }
        }
    }
    if (root->findByName<tq::UIComponent>(kWarningName))
        return true;
    tq::logLine("Profiles: %s has no \"%s\"; no popup", kLayoutPath, kWarningName);
    return false;
}

// The three entries serve every slot in turn: each slot's texts take them as they are set.
void ProfileSelectionMenu::showSlot(uint32_t slot) {
    tq::StringTable* strings = services_->strings.load();
    if (!strings)
        return;
    const PlayerProfile& profile = services_->system->profile(slot);
    // A pve of 0 marks a slot without progress, which shows "-" in place of its numbers.
    if (profile.pve == 0) {
        for (const char* entry : {"PlayerLevel", "DiscoveredStarsCount", "DiscoveredSpellsCount"})
            strings->set(entry, kNeverPlayed);
    } else {
        strings->setValue("PlayerLevel", profile.level().level);
        strings->setValue("DiscoveredStarsCount", profile.starsTotal());
        strings->setValue("DiscoveredSpellsCount", static_cast<uint64_t>(profile.knownSkillCount()));
    }
    // The lookups need no null test: complete() has already found these names for each slot.
    for (const char* text : kSlotTexts)
        root->findByName<tq::UIComponent>(slotPart(text, slot))->refresh();
}

void ProfileSelectionMenu::subscribeSlot(uint32_t slot) {
    const tq::NameId front = tq::hashString(slotPart("MainMenu_SkillButtonFront", slot));
    messages.addFromSender(msg::kOnPointerUp, front, [this, slot](const tq::Message& m) {
        if (tq::isUIClick(m, 0))
            choose(slot);
        return true;
    });
    messages.addFromSender(msg::kOnFocusGained, front, [](const tq::Message& m) {
        if (auto* pointer = payloadPointer<tq::UIPointer>(m, msg::kPointerOffset))
            pointer->setCursorByName("nodrop", false);
        return true;
    });
    messages.addFromSender(msg::kOnFocusPress, front, [this, slot](const tq::Message& m) {
        switch (static_cast<int32_t>(m.payload[msg::kKeyOffset])) {
        case kFocusChoose: choose(slot); break;
        // Resetting does not happen here. The press only raises the warning, as a click on the
        // slot's small button does.
        case kFocusReset: askDelete(slot); break;
        case kFocusClose: close(); break;
        default: break;
        }
        return false;
    });
    messages.addFromSender(msg::kOnPointerUp, tq::hashString(slotPart("MainMenu_NoBtnbg", slot)),
                           [this, slot](const tq::Message& m) {
                               if (tq::isUIClick(m, 0))
                                   askDelete(slot);
                               return true;
                           });
}

void ProfileSelectionMenu::subscribeWarning() {
    messages.addFromSender(msg::kOnPointerUp, tq::hashString("DraftMenu_YesBtn"), [this](const tq::Message& m) {
        // A yes without a pending slot is harmless as long as kNoSlot lies outside the slot range,
        // which deleteSlot tests.
        if (opaqueClick(m))
            deleteSlot(pendingDelete);
        return true;
    });
    messages.addFromSender(msg::kOnPointerUp, tq::hashString("DraftMenu_NoBtn"), [this](const tq::Message& m) {
        if (!opaqueClick(m))
            return true;
        hideWarning();
        pendingDelete = kNoSlot;
        return true;
    });
}

// Once for the life of the menu: every later load finds it there.
void ProfileSelectionMenu::subscribeCheatProfiles() {
    // dropPopup clears messages but not inputs, so this subscription outlives a reload, and a
    // second one would load the profiles twice for one press.
    if (inputs.size() > 0)
        return;
    inputs.subscribe(services_->actions, "CheatProfile", [this](const tq::InputEvent&) {
        // The setting is read at each press, so a change takes effect without subscribing again.
        if (tq::platformSettings().cheatProfiles)
            loadCheatProfiles();
        return true;
    });
}

void ProfileSelectionMenu::loadCheatProfiles() {
    for (size_t i = 0; i < std::size(kCheatProfiles); ++i)
        services_->system->profile(kCheatSlots[i]).loadCheatProfile(kCheatProfiles[i]);
}

void ProfileSelectionMenu::open() {
    if (!root)
        return;
    services_->ui.root.addChild(root);
    root->fadeAlpha(root->alphaFadeTime, true);
    playScript(root, "Pop", LobbyModule::kInterfaceChannel);
}

void ProfileSelectionMenu::close() {
    if (root) {
        root->fadeAlpha(root->alphaFadeTime, false);
        playScript(root, "Depop", LobbyModule::kInterfaceChannel);
    }
    // Posted even when there is no popup, so a listener hears of the closing in either case.
    services_->bus.postDelayed(tq::Message("ProfilePopupClosed"), kClosedDelay, 0, LobbyModule::kInterfaceChannel);
}

void ProfileSelectionMenu::choose(uint32_t slot) {
    if (slot >= kSlotNames.size())
        return;
    // applyOptions takes no slot, so the new profile must be selected before it is called.
    services_->system->selectProfile(slot);
    services_->system->applyOptions();
    close();
}

void ProfileSelectionMenu::askDelete(uint32_t slot) {
    if (!warning)
        return;
    // Restarts from transparent even if the warning was still fading out. Until it is opaque
    // again, opaqueClick turns its buttons' clicks away.
    warning->setAlpha(0.0f, true);
    warning->fadeAlpha(warning->alphaFadeTime, true);
    playScript(warning, "Pop", kWarningChannel);
    pendingDelete = static_cast<int32_t>(slot);
}

void ProfileSelectionMenu::deleteSlot(int32_t slot) {
    // Tested while still signed; after the cast below, a negative value would become a huge index.
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotNames.size()))
        return;
    const auto index = static_cast<uint32_t>(slot);
    services_->system->profile(index).loadDefault();
    // The shared entries are set to "-" and just this slot's texts are refreshed, so the other
    // slots keep the numbers they show.
    if (tq::StringTable* strings = services_->strings.load())
        for (const char* entry : {"PlayerLevel", "DiscoveredStarsCount", "DiscoveredSpellsCount"})
            strings->set(entry, kNeverPlayed);
    if (root)
        for (const char* text : kSlotTexts)
            if (tq::UIComponent* shown = root->findByName<tq::UIComponent>(slotPart(text, index)))
                shown->refresh();
    hideWarning();
}

void ProfileSelectionMenu::hideWarning() {
    if (!warning)
        return;
    warning->fadeAlpha(warning->alphaFadeTime, false);
    playScript(warning, "Depop", kWarningChannel);
}

void ProfileSelectionMenu::dropPopup() {
    messages.clear();
    // The warning is part of the tree deleted below, so its pointer must go too; askDelete and
    // hideWarning test it for null.
    warning = nullptr;
    if (!root)
        return;
    // Detached before deletion, so that the parent it was added to in open() does not keep a
    // pointer to it.
    root->detach();
    delete root;
    root = nullptr;
}
