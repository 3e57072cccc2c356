/*
 * Runs the countdown laid over the board as a match begins. Loading takes the layout and looks up
 * its two texts; starting it adds the layout to the interface and arms a timer whose callback
 * shows one step and arms the next. The orange text changes through the string table: a step
 * writes the token's new value, then refreshes the text. Loading must come before starting, and
 * unloading stops the timer before the layout goes.
 */
#include "game/match/game_entry_menu.h"

#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/sound/sound_map.h"
#include "engine/sound/sound_source.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_manager.h"
#include "game/match/game_profile.h"
#include "game/match/match_screen_layouts.h"

#include <algorithm>
#include <string>

namespace {

constexpr const char* kOrangeToken = "TextStartGameOrange";

} // namespace

GameEntryMenu::~GameEntryMenu() { unload(); }

void GameEntryMenu::load(const GameProfile& definition) {
    // Loading again first drops the previous layout, so it is neither leaked nor left in the
    // interface.
    unload();
    profile = &definition;
    tq::ResourceManager& resources = services_.resources;
    layout = takeLayout(resources, kLayoutPath);
    soundMap = tq::resourceCast<tq::SoundMap>(resources.get(kSoundMapPath));
    if (!layout)
        return;
    soundSource = layoutSoundSource(resources, kLayoutPath, *layout);
    whiteText = layout->findByName<tq::UIComponent>("StartGame_WhiteText");
    orangeText = layout->findByName<tq::UIComponent>("StartGame_OrangeText");
    if (!whiteText || !orangeText)
        tq::logLine("Entry screen: %s lacks one of its texts; the countdown shows the other", kLayoutPath);
    subscriptions.addFromSender(tq::hashString("OptionsPopupClosed"), tq::kAnySender, [this](const tq::Message&) {
        if (layout)
            layout->refresh();
        return true;
    });
}

bool GameEntryMenu::startCountdown() {
    // On false no step runs and the finished message never comes, so a caller must not wait for
    // it.
    if (!layout || !profile || (profile->difficultyShow == 0 && !profile->online))
        return false;
    services_.ui.root.addChild(layout);
    layout->setActive(true);
    countdownStep = 3;
    countdownTimer.setCallback([this](const tq::Message& message) { return onCountdownStep(message); });
    if (whiteText) {
        whiteText->setAlpha(0.0f, true);
        whiteText->fadeAlpha(0.75f, true);
    }
    countdownTimer.restart(0.0, kCountdownChannel);
    return true;
}

void GameEntryMenu::unload() {
    countdownTimer.stop();
    subscriptions.clear();
    // The two texts live inside the layout and go with it, so their pointers are only nulled.
    if (layout) {
        layout->detach();
        delete layout;
    }
    layout = whiteText = orangeText = nullptr;
    soundSource = nullptr;
    soundMap = nullptr;
    countdownStep = 0;
}

// Steps 3, 2 and 1 last a second each and step 0 two, so step -1 posts the end 5 s after the
// first. That step arms nothing, which ends the chain.
bool GameEntryMenu::onCountdownStep(const tq::Message&) {
    const int32_t step = countdownStep;
    if (step >= 1) {
        setOrangeText(std::to_string(step).c_str());
        armAfter(1.0);
    } else if (step == 0) {
        setOrangeText("@ButtonFight@");
        if (whiteText)
            whiteText->fadeAlpha(0.1f, false);
        armAfter(2.0);
    } else {
        if (orangeText)
            orangeText->fadeAlpha(0.75f, false);
        if (tq::MessageBus* bus = tq::MessageBus::global.load())
            bus->enqueue(tq::Message("GameEntry_CountdownFinished"));
    }
    if (orangeText) {
        // Step -1 skips this, or the fade-out it has just begun would be overridden.
        if (step >= 0) {
            orangeText->setAlpha(0.0f, true);
            orangeText->fadeAlpha(0.2f, true);
        }
        orangeText->refresh();
    }
    --countdownStep;
    return true;
}

// The next step comes that long after this one was due, not after the frame that ran it, so the
// steps keep their spacing whatever the frame rate.
void GameEntryMenu::armAfter(double seconds) {
    tq::MessageBus* bus = tq::MessageBus::global.load();
    if (!bus)
        return;
    const double now = bus->clock().channelTime(kCountdownChannel);
    // A step due at 10.00 but run at 10.03 waits 0.97 s for the next; one over a second late waits
    // 0, never a negative time.
    countdownTimer.restart(std::max(0.0, countdownTimer.due() + seconds - now), kCountdownChannel);
}

void GameEntryMenu::setOrangeText(const char* text) {
    if (tq::StringTable* table = services_.strings.load())
        table->set(kOrangeToken, text);
}
