/*
 * Builds the achievements screen from the current profile and handles its tips and scrolling.
 * Loading drops the previous screen, checks that the layout has an entry prototype and a list,
 * publishes the counts and then clones the prototype once per listed id. Texts travel through the
 * shared string table: a value is set first, and a refresh brings it into the component. The
 * services are kept by address for the later handlers, so they must outlive the loaded screen.
 */
#include "game/frontend/achievements_menu.h"

#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/ui/ui_container.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_messages.h"
#include "game/frontend/lobby_module.h"
#include "game/frontend/menu_services.h"
#include "game/player/achievements_control.h"
#include "game/player/player_profile.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr float kEntryFade = 0.01f;
constexpr float kEntryDepth = 1.0f;

tq::UIComponent* findIn(tq::UIComponent* root, const char* name) {
    return root ? root->findByName<tq::UIComponent>(name) : nullptr;
}

void setActive(tq::UIComponent* component, bool active) {
    if (component)
        component->setActive(active);
}

} // namespace

void AchievementsMenu::load(const MenuServices& services) {
    services_ = &services;
    // The handlers and entries of an earlier load go first, so loading twice neither binds a
    // button twice nor keeps entries of the old list.
    unload();
    root = tq::resourceCast<tq::UIComponent>(services.resources.get(kLayoutPath));
    if (!root) {
        tq::logLine("Achievements: the layout %s did not load; no screen", kLayoutPath);
        return;
    }
    root->release();
    auto* prototype = findIn(root, "Achievements_MessageBg");
    auto* list = root->findByName<tq::UIContainer>("Achievements_AchievementList");
    if (!prototype || !list) {
        tq::logLine("Achievements: %s has no \"%s\"; no screen", kLayoutPath,
                    prototype ? "Achievements_AchievementList" : "Achievements_MessageBg");
        // The layout loaded but cannot be used, so it is dropped again and no half-built screen
        // stays behind.
        unload();
        return;
    }
    root->setActive(false);
    const PlayerProfile* profile = services.currentProfile;
    if (tq::StringTable* strings = services.strings.load()) {
        strings->setValue("TotalAchievements", kListed);
        strings->setValue("AchievementCount", static_cast<uint64_t>(profile ? profile->achievements.size() : 0));
    }
    // This follows the two counts because the refresh reads them into the texts; the entries are
    // made later and refresh themselves.
    root->refresh();
    buildList(*prototype, *list);
    subscribeButton("SpellBook_TipsBtn", &AchievementsMenu::showTip);
    subscribeButton("SpellBook_PrevBtn", &AchievementsMenu::pageBack);
    subscribeButton("SpellBook_NextBtn", &AchievementsMenu::pageForward);
    messages.addFromSender(tq::ui_message::kOnPointerOut, tq::hashString("SpellBook_TipsBtn"), [this](const tq::Message&) {
        hideTip();
        return true;
    });
    subscribePaging("Skills_PrevPage", -1);
    subscribePaging("L2", -1);
    subscribePaging("Skills_NextPage", 1);
    subscribePaging("R2", 1);
    tipTimer.setCallback([this](const tq::Message&) {
        hideTip();
        return true;
    });
}

// The unlocked ids, latest first, then the others by id; the marks of the ones unlocked since the
// last load.
void AchievementsMenu::buildList(tq::UIComponent& prototype, tq::UIContainer& list) {
    prototype.setActive(false);
    PlayerProfile* profile = services_->currentProfile;
    // Without a profile this list is empty, and all ids are then listed as locked.
    const std::vector<int32_t> unlocked = profile ? profile->achievements : std::vector<int32_t>{};
    std::vector<int32_t> order;
    const auto place = [&order](int32_t id) {
        // Ids outside 1 to 38 and repeats are dropped. With unlocked ids {3, 7, 5} the reverse
        // pass gives 5, 7, 3, and the second pass then adds only 1, 2, 4, 6 and so on.
        if (id >= 1 && id <= kListed && std::find(order.begin(), order.end(), id) == order.end())
            order.push_back(id);
    };
    std::for_each(unlocked.rbegin(), unlocked.rend(), place);
    const size_t unlockedCount = order.size();
    for (int32_t id = 1; id <= kListed; ++id)
        place(id);
    const size_t seen = profile ? profile->lastAchievementSeen : 0;
    for (size_t k = 0; k < order.size(); ++k) {
        const int32_t id = order[k];
        const bool isUnlocked = k < unlockedCount;
        tq::UIComponent* entry = makeEntry(prototype, id, isUnlocked);
        // This is the position in unlock order, not the place on the screen. With {3, 7, 5} and 2
        // seen, id 5 is at position 2 and marked new, while 3 and 7 are not.
        const auto at = static_cast<size_t>(std::find(unlocked.begin(), unlocked.end(), id) - unlocked.begin());
        setActive(findIn(entry, "SkillButton_New"), isUnlocked && at >= seen);
        // The division is done on whole numbers before the cast: place 5 is column 1, row 1, so x
        // is 505 - 495 = 10 and y is 225 - 170 = 55.
        const auto column = static_cast<float>(k / kRows), row = static_cast<float>(k % kRows);
        entry->localTransform.moveTo({kColumnStep * column + kFirstX, kFirstY - kRowStep * row, kEntryDepth});
        list.addChild(entry);
        entries.push_back(entry);
    }
    // Seen from now on; the profile's next save keeps it.
    if (profile)
        profile->lastAchievementSeen = static_cast<uint8_t>(std::min<size_t>(unlocked.size(), UINT8_MAX));
}

// Each entry keeps its own texts: the shared entries are expanded into it as they are set.
tq::UIComponent* AchievementsMenu::makeEntry(tq::UIComponent& prototype, int32_t id, bool unlocked) {
    auto* entry = static_cast<tq::UIComponent*>(prototype.clone());
    entry->setActive(true);
    entry->fadeHSL(kEntryFade, unlocked);
    setActive(findIn(entry, "FullStar"), unlocked);
    setActive(findIn(entry, "EmptyStar"), !unlocked);
    if (tq::StringTable* strings = services_->strings.load()) {
        strings->set("AchievementName", AchievementsControl::nameToken(static_cast<uint32_t>(id)));
        strings->set("AchievementDesc", AchievementsControl::descriptionToken(static_cast<uint32_t>(id)));
    }
    // The refresh has to come before the next entry overwrites the two shared values.
    entry->refresh();
    return entry;
}

void AchievementsMenu::subscribeButton(const char* name, void (AchievementsMenu::*handler)()) {
    messages.addFromSender(tq::ui_message::kOnPointerUp, tq::hashString(name), [this, handler](const tq::Message& m) {
        if (isClickOrDoubleClick(m))
            (this->*handler)();
        return true;
    });
}

void AchievementsMenu::subscribePaging(const char* action, int direction) {
    inputs.subscribe(services_->actions, action, [this, direction](const tq::InputEvent&) {
        page(direction);
        return true;
    });
}

void AchievementsMenu::unload() {
    // The timer's callback looks into the screen and the entries belong to its list, so both are
    // dealt with before the base class drops the screen.
    tipTimer.stop();
    entries.clear();
    FrontEndScreen::unload();
}

void AchievementsMenu::showTip() {
    setActive(services_->ui.root.findByName<tq::UIComponent>("TooltipMouseOver"), false);
    if (PlayerProfile* profile = services_->currentProfile)
        profile->nextTip();
    tq::UIComponent* tip = findIn(root, "TooltipTip");
    if (!tip)
        return;
    tip->refresh();
    tip->fadeAlpha(tip->alphaFadeTime, true);
    // A second click during the 5 s starts the full time again.
    tipTimer.restart(kTipTime, LobbyModule::kInterfaceChannel);
}

void AchievementsMenu::hideTip() {
    if (tq::UIComponent* tip = findIn(root, "TooltipTip"))
        tip->fadeAlpha(tip->alphaFadeTime, false);
}

void AchievementsMenu::page(int direction) {
    if (auto* list = root ? root->findByName<tq::UIContainer>("Achievements_AchievementList") : nullptr)
        list->smoothScrollBy(kColumnStep * static_cast<float>(direction), list->timeX);
}
