/*
 * Turns unlocks into profile marks, popups and store achievements, and merges the store's stats
 * back into the profile slots. An unlock marks the current profile and queues the id; a single
 * timer then drives popupStep, which alternates between showing the next id and closing the popup,
 * and the store is told at the moment of showing. Separately, the store's stats callback leads to
 * mergeStats, which evens out the slots and the store. The constructor registers the callbacks,
 * but popups and merging have nothing to work on until init has handed over the popup and the
 * owner's data.
 */
#include "game/player/achievements_control.h"

#include "engine/core/assert.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/platform/store_client.h"
#include "engine/sound/sound_map.h"
#include "game/player/player_profile.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The store's names, by id; they must match the application's definitions on the store.
constexpr std::array<std::string_view, AchievementsControl::kAchievementCount> kApiNames = {
    "AllAchievements",
    "CampaignFinished",
    "Skills50",
    "Skills100",
    "SkillsAll",
    "FullEasyStars",
    "FullNormalStars",
    "FullHardStars",
    "Level10",
    "Level20",
    "Level30",
    "Resources85",
    "Slapocalypse",
    "MeteoriteKills",
    "StormKills",
    "SandVictory",
    "ConfusedHit",
    "GiantVictory",
    "FlyingGroundHit",
    "ElementalsCreate100",
    "ElementalsCreate500",
    "ElementalsCreate1500",
    "ElementalsCreate5000",
    "ElementalsKill500",
    "ElementalsKill1500",
    "ElementalsKill5000",
    "PvPVictory1",
    "PvPVictory10",
    "PvPVictory100",
    "EliteHardCombatVictory15",
    "EliteHardCaptureVictory15",
    "EliteHardKingVictory15",
    "EliteHardAttackVictory10",
    "EliteHardEndlessVictory5",
    "PerfectEliteCombatVictory",
    "PerfectEliteCaptureVictory",
    "PerfectEliteKingVictory",
    "PerfectEliteAttackVictory",
    "PerfectEliteEndlessVictory",
};

constexpr const char* kPopupSoundTable = "data/audio/sfx/ui/basictable.xml";
constexpr const char* kPopupSound = "Achievement";

// The id is padded to two digits, so 38 with "Description" gives "@Ach_38_Description@", 20
// characters and well within the buffer.
std::string textToken(uint32_t id, const char* part) {
    char token[48];
    std::snprintf(token, sizeof token, "@Ach_%02u_%s@", static_cast<unsigned>(id), part);
    return token;
}

bool holds(const std::vector<int32_t>& ids, int32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Ids in the table only: a profile read from a file holds no other, but one set in memory may.
bool inTable(int32_t id) { return id >= 0 && static_cast<uint32_t>(id) < AchievementsControl::kAchievementCount; }

} // namespace

AchievementsControl::AchievementsControl(tq::StoreClient& store) : store_(&store) {
    store.setAchievementNames({kApiNames.begin(), kApiNames.end()});
    // The callbacks capture this, so their registrations are kept for the destructor to undo.
    registrations_ = {
        store.registerCallback(tq::StoreCallbackKind::UserStatsReceived,
                               [this](const tq::StoreCallbackData& data) { onStatsReceived(data); }),
        store.registerCallback(tq::StoreCallbackKind::UserStatsStored,
                               [this](const tq::StoreCallbackData& data) {
                                   if (!fromThisGame(data))
                                       return;
                                   if (data.result == tq::StoreClient::kResultOK)
                                       tq::logLine("Stored stats for Steam");
                                   else
                                       tq::logLine("StatsStored - failed, %d", data.result);
                               }),
        store.registerCallback(tq::StoreCallbackKind::UserAchievementStored,
                               [this](const tq::StoreCallbackData& data) {
                                   if (fromThisGame(data))
                                       tq::logLine("Stored Achievement for Steam");
                               }),
    };
}

AchievementsControl::~AchievementsControl() {
    // A control made without a store has registered nothing. Otherwise the store must still be
    // alive here.
    if (!store_)
        return;
    for (uint32_t registration : registrations_)
        store_->unregisterCallback(registration);
}

std::string_view AchievementsControl::apiName(uint32_t id) {
    TQ_ASSERT(id < kAchievementCount);
    // The place in the table is the id: 5 gives "FullEasyStars", matching kFullEasyStars. Moving a
    // name would change which achievement an id stands for.
    return kApiNames[id];
}

std::string AchievementsControl::nameToken(uint32_t id) { return textToken(id, "Name"); }

std::string AchievementsControl::descriptionToken(uint32_t id) { return textToken(id, "Description"); }

void AchievementsControl::init(AchievementsSetup setup) {
    TQ_ASSERT(setup.popup);
    // The popup is moved out before the rest, so owner_ keeps an empty popup pointer and popup_ is
    // the sole owner.
    popup_ = std::move(setup.popup);
    // The slots, current slot and volumes are held as pointers into the owner's data, which must
    // stay in place as long as this control uses them.
    owner_ = std::move(setup);
    if (owner_.resources)
        uiSounds_ = tq::resourceCast<tq::SoundMap>(owner_.resources->get(kPopupSoundTable));
    // Asked only once owner_ is filled, so that the answer finds the slots to merge into.
    if (store_ && store_->loggedOn())
        store_->requestCurrentStats();
    popupTimer_.setCallback([this](const tq::Message&) { return popupStep(); });
}

void AchievementsControl::releasePopup() {
    // The timer goes first because popupStep uses popup_ without a null test. Ids still queued are
    // not cleared; their marks are already in the profile.
    popupTimer_.stop();
    popup_.reset();
}

PlayerProfile* AchievementsControl::currentProfile() const {
    // Two levels of pointer let the owner switch slots without telling this control; either level
    // may be null.
    return owner_.current ? *owner_.current : nullptr;
}

void AchievementsControl::unlock(uint32_t id) {
    if (id >= kAchievementCount) {
        // Logged before the assertion, so the line is written even where the assertion ends the
        // program.
        tq::logLine("Achievement %u refused: the ids end at %u", id, kAchievementCount - 1);
        TQ_ASSERT(id < kAchievementCount);
        return;
    }
    PlayerProfile* profile = currentProfile();
    // The popup is tested before the profile is marked. The other way round, an unlock without a
    // popup would leave a mark, and a later unlock of the same id would count as old and never
    // show.
    if (!popup_ || !profile || !profile->markAchievement(static_cast<int32_t>(id)))
        return;
    queue_.push_back(id);
    // An active timer means that a popup is showing or the gap is running, and its next step will
    // reach the queue by itself. Restarting it here would cut that time short.
    if (!popupTimer_.active())
        popupTimer_.restart(0.0, kPopupChannel);
}

void AchievementsControl::unlockCountStep(uint32_t count, uint32_t first) {
    for (uint32_t step = 0; step < kCountSteps.size(); ++step) {
        // The count must equal a step exactly, so callers have to pass each value as it is
        // reached. A count of 1500 with first 20 unlocks 21, "ElementalsCreate1500"; 1501 unlocks
        // nothing.
        if (count == kCountSteps[step])
            unlock(first + step);
    }
}

bool AchievementsControl::isUnlocked(uint32_t id) const {
    const PlayerProfile* profile = currentProfile();
    return profile && holds(profile->achievements, static_cast<int32_t>(id));
}

// A popup that shows closes, and the next one waits for the gap; otherwise the next shows, and
// with nothing queued the timer stays stopped.
bool AchievementsControl::popupStep() {
    // With two ids queued at 0 s, the first shows at 0 s and closes at 4 s, the second shows at
    // 5.2 s and closes at 9.2 s, and the step at 10.4 s finds the queue empty and leaves the timer
    // stopped.
    if (popup_->showing()) {
        popup_->hide();
        popupTimer_.restart(kGapTime, kPopupChannel);
    } else if (!queue_.empty()) {
        showNext();
    }
    return true;
}

// The store learns of an achievement only when it is shown.
void AchievementsControl::showNext() {
    // The caller has checked that the queue is not empty; the id is copied because pop_front
    // destroys the element.
    const uint32_t id = queue_.front();
    queue_.pop_front();
    // The texts must be in the table before show, which refreshes the popup from them.
    if (tq::StringTable* table = tq::StringTable::current.load()) {
        table->set("AchievementName", nameToken(id));
        table->set("AchievementDesc", descriptionToken(id));
    }
    popup_->show();
    playSound();
    popupTimer_.restart(kShowTime, kPopupChannel);
    if (store_) {
        store_->setAchievement(apiName(id));
        store_->storeStats();
    }
}

void AchievementsControl::playSound() {
    if (!uiSounds_)
        return;
    const std::vector<tq::SoundBuffer*>& sounds = uiSounds_->lookup(kPopupSound);
    // One of the sounds is picked at random; the empty test also keeps the remainder from dividing
    // by zero. With 3 sounds, a random 7 picks index 1.
    if (!sounds.empty())
        popup_->playSound(*sounds[tq::RandomU32() % sounds.size()], soundGain());
}

float AchievementsControl::soundGain() const {
    // Read anew for each popup, so a changed setting counts from the next one: effects 0.5 and
    // master 0.8 give 0.4.
    const float effects = owner_.effectsVolume ? *owner_.effectsVolume : 1.0f;
    const float master = owner_.masterVolume ? *owner_.masterVolume : 1.0f;
    return effects * master;
}

bool AchievementsControl::fromThisGame(const tq::StoreCallbackData& data) const {
    // Only the store's callbacks lead here, and they exist only when the constructor was given a
    // store, so store_ is not null.
    return data.gameId == store_->appId();
}

void AchievementsControl::onStatsReceived(const tq::StoreCallbackData& data) {
    if (!fromThisGame(data))
        return;
    if (data.result != tq::StoreClient::kResultOK) {
        tq::logLine("RequestStats - failed, %d", data.result);
        return;
    }
    tq::logLine("Received stats and achievements from Steam");
    mergeStats();
}

// The account's achievements are every slot's: each slot gains what the store or another slot
// holds, none loses any, and the store is told, in one store, of what only the slots held (an
// unlock whose popup never showed before the game closed). The one for every achievement is the
// store's word alone: a slot holding it without the store (a damaged or edited file) drops it.
// The slots are not saved here.
void AchievementsControl::mergeStats() {
    // Say the store holds 5, one slot 0 and 8, another 12. The first slot loses 0, the store is
    // told of 8 and 12, and the slots end as 8, 5, 12 and 12, 5, 8.
    std::vector<int32_t> account;
    for (uint32_t id = 0; id < kAchievementCount; ++id) {
        bool achieved = false;
        // An id for which the store gives no answer counts as not held.
        if (store_->getAchievement(apiName(id), achieved) && achieved)
            account.push_back(static_cast<int32_t>(id));
    }
    const int32_t all = static_cast<int32_t>(kAllAchievements);
    // This must come before the loop that tells the store, or a slot's own mark would be sent on
    // as if it had been earned.
    if (!holds(account, all)) {
        for (PlayerProfile& slot : owner_.slots)
            std::erase(slot.achievements, all);
    }
    bool told = false;
    for (const PlayerProfile& slot : owner_.slots) {
        for (int32_t id : slot.achievements) {
            // Ids outside the table have no name to send; they stay in their slot and spread to no
            // other. Adding an id to account also keeps a second slot with the same id from
            // sending it again.
            if (inTable(id) && !holds(account, id)) {
                store_->setAchievement(apiName(static_cast<uint32_t>(id)));
                account.push_back(id);
                told = true;
            }
        }
    }
    // Gained ids are appended in rising order, while what a slot already held keeps its place.
    std::sort(account.begin(), account.end());
    for (PlayerProfile& slot : owner_.slots) {
        for (int32_t id : account) {
            // Added straight to the list and not through unlock, so merged achievements bring up
            // no popup.
            if (!holds(slot.achievements, id))
                slot.achievements.push_back(id);
        }
    }
    if (told)
        store_->storeStats();
}
