// The online draft: two machines draft at once through the host's server. The chooser picks the
// game and its global effect while the other waits; then both draft their skills and send them.
// Every wait is bounded by a 45-second countdown on the interface's channel.
#include "game/frontend/draft_menu.h"

#include "engine/animation/tween_animator.h"
#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/name_id.h"
#include "engine/core/string_table.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_messages.h"
#include "game/frontend/draft_files.h"
#include "game/match/game_profile.h"
#include "game/online/net_system.h"
#include "game/presentation/ui_skill_button.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

namespace flags = tq::ui_interaction;

// Runs the networked draft as an exchange of bus messages. Entry queues a begin request, the
// server's answers lead through the choice of the game to the drafting of skills, and the player's
// own choices go out as Client messages. onlinePhase records the stage (0 choosing, 1 drafting, 2
// draft sent) and decides what a run-out countdown does. Handlers act only while answering_ is set
// and the profile is online; once a lost peer sets seriesOver_, server messages are logged and
// dropped. The match profile holds the chosen game, the victories and the side that is encoded for
// sending.
constexpr float kOnlineFade = 0.2f;
constexpr float kMusicFade = 2.0f;
constexpr const char* kChooserPopup = "DraftMenu_ChoosePvPGameNet";
constexpr const char* kWaitPopup = "DraftMenu_OnlineWait";
constexpr const char* kDraftEndPopup = "DraftMenu_OnlineTimerDraftEnd";
constexpr const char* kBigClock = "DraftMenu_TimerBig";
constexpr const char* kClockText = "DraftMenu_OnlineWaitTimerText";
// Entry switches these off without a fade, so that an end popup or a big clock left from an
// earlier visit does not show over the new draft. kWaitPopup is absent because entry fades it in.
constexpr const char* kHiddenAtOnlineEntry[] = {"DraftMenu_OverlayBlue",      "DraftMenu_OverlayRed",
                                                "DraftMenu_ChoosePvPGame",    kChooserPopup,
                                                "DraftMenu_SkillsPvPPopup",   "DraftMenu_ModifyBtnBg",
                                                kDraftEndPopup,               kBigClock,
                                                "DraftMenu_EndPvP",           "DraftMenu_EndPvPError"};
constexpr const char* kResultTexts[] = {"DraftMenu_TowerHealthResultText", "DraftMenu_ZonesResultText",
                                        "DraftMenu_ModeResultText", "DraftMenu_GameResultText"};
// What the waiting player reads of the online modes 0 to 2.
constexpr const char* kShortModeNames[] = {"@CombatName@", "@KingShortName@", "@CaptureName@"};
// Bounds the index into both kOnlineGames and kShortModeNames, so a new mode needs an entry in
// each table before this number grows.
constexpr int32_t kOnlineModes = 3;
// "PeerDisconected" with this value: the link failed, rather than the peer leaving.
constexpr int32_t kLinkError = 1;

// Activation comes before the fade, so a component that was switched off can be seen fading in. A
// null component is accepted, since callers pass the result of part() straight in.
void appear(tq::UIComponent* c, float seconds) {
    if (!c)
        return;
    c->setActive(true);
    c->fadeAlpha(seconds, true);
}

// An inactive component is skipped, so no fade is started on something that is not on the screen.
void fadeOut(tq::UIComponent* c, float seconds) {
    if (c && c->isActive())
        c->fadeAlpha(seconds, false);
}

// The int32 field of a server message; false when the message is too short to hold it.
bool field(const tq::Message& message, size_t index, int32_t& value) {
    // The message must reach the end of the field: index 2 needs 12 bytes. The copy goes through
    // memcpy because the payload is a run of bytes that need not be aligned for an int32_t, and it
    // takes the bytes in the machine's own order.
    if (message.size < (index + 1) * sizeof value)
        return false;
    std::memcpy(&value, message.payload + index * sizeof value, sizeof value);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Entering

void DraftMenu::enterOnline() {
    // Runs before the test, since the root and the profile may still be missing afterwards; in
    // that case no begin request goes out.
    show();
    if (!root || !matchProfile)
        return;
    for (const char* name : kHiddenAtOnlineEntry)
        if (tq::UIComponent* c = part(name))
            c->setActive(false);
    appear(part("DraftMenu_OnlineOpponentText"), 0.0f);
    GameProfile& match = *matchProfile;
    // Must be set before an answer arrives: the handlers of wireOnline drop everything while this
    // is false, and proceed() reads it to send the draft instead of starting a local match.
    match.online = true;
    showUnchosenSide();
    if (tq::UIComponent* close = part("DraftMenu_ClosePvPBtn")) {
        close->setInteraction(flags::kPointer, false);
        close->fadeHSL(close->hslFadeTime, false);
    }
    for (const char* token : {"MapZones", "GameModeName", "GameType", "GameDifficulty"})
        publish(token, "-");
    publish("BlueScore", std::to_string(match.players[0].victories));
    publish("RedScore", std::to_string(match.players[1].victories));
    for (const char* text : kResultTexts)
        refreshTexts(text);
    hideTutorials();
    appear(part(kWaitPopup), kOnlineFade);
    updateFightButton(false);
    if (playMusic)
        playMusic(kSpellbookMusicPath, kMusicFade);
    publish("PvPOnlineCountdown", "--:--");
    refreshTexts(kWaitPopup);
    // Without a link the screen reports the loss to itself, so this case ends through the same
    // handler as a peer lost later. The message is queued, not sent: handled on the spot, its end
    // of the series would be undone by the reset of seriesOver_ below.
    services_.bus.enqueue(tq::Message(linkUp() ? "ClientDraftBegin" : "PeerDisconected"));
    onlinePhase = 0;
    seriesOver_ = false;
}

// The local player has slot 1 exactly when slot 0 is remote. The result is also 0 without a
// profile, so a caller must test matchProfile before indexing the players with it.
int32_t DraftMenu::localSlot() const { return matchProfile && matchProfile->players[0].remote ? 1 : 0; }

bool DraftMenu::linkUp() const { return net && net->peersConnected(); }

// ---------------------------------------------------------------------------------------------
// Popups

void DraftMenu::showOnlinePhasePopup(int32_t chooser) {
    if (!net || !(net->onlineReady() || net->gameRunning()))
        return;
    tq::UIComponent* popup = part(kChooserPopup);
    // The chooser is a slot, 0 or 1. sendDraft passes 2, which matches neither, so a machine that
    // has sent its draft gets the waiting popup whichever slot it holds.
    if (chooser == localSlot()) {
        if (popup) {
            popup->refresh();
            appear(popup, kOnlineFade);
            popup->getTweenAnimator().playScript("Pop", kInterfaceChannel);
        }
        fadeOut(part(kWaitPopup), kOnlineFade);
        appear(part(kBigClock), kOnlineFade);
    } else {
        appear(part(kWaitPopup), kOnlineFade);
        fadeOut(popup, kOnlineFade);
        fadeOut(part(kBigClock), kOnlineFade);
    }
    fadeOut(part(kDraftEndPopup), kOnlineFade);
    // The same game again is a rematch: only after a first match of the pair.
    tq::UIComponent* restart = popup ? popup->findByName<tq::UIComponent>("DraftMenu_RestartBtn") : nullptr;
    if (!restart || !matchProfile)
        return;
    // Reads the victories that onDraftBegin stores before it calls here: 1 to 0 enables the
    // button, 0 to 0 greys it out. The button was sought under the popup because enterVersus finds
    // one of the same name from the root.
    const bool rematch = matchProfile->players[0].victories > 0 || matchProfile->players[1].victories > 0;
    restart->setInteraction(flags::kPointer, rematch);
    restart->fadeHSL(restart->hslFadeTime, rematch);
}

// Leaves the big clock alone; stopCountdown fades that one together with the countdown it belongs
// to.
void DraftMenu::hideOnlinePhasePopups() {
    if (tq::UIComponent* popup = part(kChooserPopup); popup && popup->isActive()) {
        popup->getTweenAnimator().playScript("PopOut", kInterfaceChannel);
        popup->fadeAlpha(kOnlineFade, false);
    }
    fadeOut(part(kWaitPopup), kOnlineFade);
    fadeOut(part(kDraftEndPopup), kOnlineFade);
}

void DraftMenu::showOnlineSidePopup() {
    if (!linkUp() || !matchProfile)
        return;
    // The local side drafts: its own colour tints the screen, as the popup names it.
    const bool firstRemote = matchProfile->players[0].remote;
    // Both overlays are set each time, one on and one off, so the tint of an earlier turn cannot
    // remain: a local slot 0 gives blue on and red off.
    if (tq::UIComponent* blue = part("DraftMenu_OverlayBlue"))
        blue->setActive(!firstRemote);
    if (tq::UIComponent* red = part("DraftMenu_OverlayRed"))
        red->setActive(firstRemote);
    showSidePopup(firstRemote ? "@TextVersusSkillsR@" : "@TextVersusSkillsB@");
}

// ---------------------------------------------------------------------------------------------
// The countdown

void DraftMenu::startCountdown() {
    // Two clocks of equal length run side by side: this tween only feeds the displayed text, while
    // the timer below decides that the time is up. Change the duration of one and the display no
    // longer agrees with the end.
    countdownTween.start({.onUpdate = [this](const float& value, float) { onCountdownUpdate(value); },
                          .from = kOnlineCountdownSeconds,
                          .to = 0.0f,
                          .duration = kOnlineCountdownSeconds,
                          .channel = kInterfaceChannel});
    // The end comes through the bus, out of the tween manager's step, since it may start the
    // countdown again.
    countdownEndTimer.start(kOnlineCountdownSeconds, kInterfaceChannel, [this](const tq::Message&) {
        onCountdownEnd();
        return true;
    });
}

void DraftMenu::stopCountdown() {
    fadeOut(part(kBigClock), kOnlineFade);
    // A tween without a manager has nothing to be removed from. The timer is stopped as well,
    // since it would otherwise still call onCountdownEnd.
    if (tq::TweenManager* tweens = countdownTween.getManager())
        tweens->remove(&countdownTween);
    countdownEndTimer.stop();
}

void DraftMenu::onCountdownUpdate(float seconds) {
    const double value = seconds;
    const double minutes = std::floor(value * (1.0 / 60.0));
    // Both parts are floored before printing because the format rounds to the nearest whole
    // number: 9.7 seconds give 0 minutes and 9, shown as "0:09", where rounding would show 0:10.
    const double rest = std::floor((value * (1.0 / 60.0) - minutes) * 60.0);
    char text[32];
    std::snprintf(text, sizeof text, "%01.0lf:%02.0lf", minutes, rest);
    publish("PvPOnlineCountdown", text);
    if (!root)
        return;
    std::vector<tq::UIComponent*> clocks;
    // Collects every component with this id, where part() would give a single one, so several
    // clocks on the screen stay in step.
    root->findAllById(tq::hashString(kClockText), clocks);
    for (tq::UIComponent* clock : clocks)
        clock->refresh();
}

void DraftMenu::onCountdownEnd() {
    // The end arrives as a message and may come after the screen has stopped answering; it must
    // not send or disconnect then.
    if (!answering_)
        return;
    // Running out while the game is being chosen closes the lobby. While skills are drafted it
    // sends what there is. In phase 2 the draft has already been handed over, so the default does
    // nothing.
    switch (onlinePhase) {
    case 0: closeOnlineLobby(); return;
    case 1: {
        // A key of 0 is an empty slot, and one filled slot is enough to send. The completeness
        // that fight() asks for is not required here.
        const bool drafted = std::any_of(slotKeys_.begin(), slotKeys_.end(), [](int32_t key) { return key != 0; });
        if (drafted)
            sendDraft();
        else
            closeOnlineLobby();
        return;
    }
    default: return;
    }
}

void DraftMenu::closeOnlineLobby() {
    // Comes before the disconnection: a peer-loss notice raised by it then finds answering_ false
    // and does not bring up the end popup.
    stopAnswering();
    if (net)
        net->disconnectAll();
    services_.bus.enqueue(tq::Message("OnlineLobby_Closed"));
}

// ---------------------------------------------------------------------------------------------
// The game and the draft

void DraftMenu::chooseOnlineGame(int32_t mode, bool keep) {
    if (!matchProfile)
        return;
    GameProfile& match = *matchProfile;
    // Modes 0 to 2 load their entry of kOnlineGames and set the local side up again. Another
    // value, such as 3, keeps the game already loaded and only sets the two flags; redrafted makes
    // back() ask before leaving.
    if (mode >= 0 && mode < kOnlineModes) {
        loadChosenGame(kOnlineGames[mode], keep ? KeepSkills::Yes : KeepSkills::No);
        prepareOnlineSide();
        refreshTexts("DraftMenu_TowerHealthResultText");
    } else {
        match.fixedGlobalEffect = match.redrafted = true;
    }
    match.eliteMatch = match.confirmRestart = false;
    publishChosenGame("-", "@OnlineBrallDifficulty@");
    if (localChooses()) {
        if (keep)
            match.addGlobalEffect(static_cast<int>(match.onlineGlobalEffect));
        openGlobalEffectChooser();
    }
    // Comes after the side has been prepared above. The loop holds references into the profile's
    // skill list, so nothing called from it may grow or clear that list.
    if (keep)
        for (const SkillEntry& skill : match.players[static_cast<size_t>(localSlot())].skills)
            addSkill(skill.key);
    updateFightButton(false);
    // Remembered for a rematch: the same-game button passes this value back in with keep set.
    match.onlineMode = mode;
}

void DraftMenu::prepareOnlineSide() {
    const int32_t slot = localSlot();
    // Sides are counted from 1 here and from 0 in the two calls below: slot 1 is side 2 for
    // prepareSideDraft.
    prepareSideDraft(slot + 1);
    showCampfire(slot);
    showResources(slot);
}

void DraftMenu::requestGameMode(int32_t mode, bool keep) {
    tq::Message request("ClientDraftGameMode");
    // Requests carry single bytes, while the server's answers are read as int32 fields. Mode 2
    // with its skills kept goes out as the bytes 2 and 1, size 2.
    request.payload[0] = static_cast<uint8_t>(mode);
    request.payload[1] = keep ? 1 : 0;
    request.size = 2;
    services_.bus.enqueue(request);
}

void DraftMenu::requestGlobalEffect(int32_t effect) {
    tq::Message request("ClientDraftGE");
    // One byte holds the effect, so its number must lie between 0 and 255.
    request.payload[0] = static_cast<uint8_t>(effect);
    request.size = 1;
    services_.bus.enqueue(request);
}

// The draft travels by value in the message: nothing is left to free when the draft leaves
// before the second is up, and nothing goes out after that.
void DraftMenu::sendDraft() {
    if (!matchProfile)
        return;
    const int32_t slot = localSlot();
    // Must precede the encoding, which reads the player out of the profile.
    writeSideDraft(slot + 1);
    std::vector<uint8_t> bytes;
    // The size test keeps the later copy into the message's payload within bounds. On failure
    // nothing is stored and the phase stays as it was, so the draft can still be sent by another
    // try.
    if (!GameProfile::encodePlayerDraft(matchProfile->players[static_cast<size_t>(slot)], bytes) ||
        bytes.size() > tq::Message::kPayloadCapacity) {
        tq::logLine("Draft: the draft of %zu skills cannot be sent",
                    matchProfile->players[static_cast<size_t>(slot)].skills.size());
        return;
    }
    pendingDraft_ = std::move(bytes);
    draftSendTimer.start(kDraftSendDelay, kInterfaceChannel, [this](const tq::Message&) {
        // Tested again when the timer fires, since the link may have gone during the delay. The
        // stored bytes are dropped whether or not they were sent.
        if (answering_ && linkUp()) {
            tq::Message draft("ClientPlayerDraft");
            std::memcpy(draft.payload, pendingDraft_.data(), pendingDraft_.size());
            draft.size = static_cast<uint32_t>(pendingDraft_.size());
            services_.bus.send(draft);
        }
        pendingDraft_.clear();
        return true;
    });
    showOnlinePhasePopup(2);
    startCountdown();
    onlinePhase = 2;
}

// ---------------------------------------------------------------------------------------------
// Buttons and the server's messages

void DraftMenu::onOnlineGameButton(int32_t index) {
    if (!matchProfile)
        return;
    // Below kSameGame the button's index is the mode itself, and nothing of the earlier draft is
    // kept. No effect is requested yet, as chooseOnlineGame opens its chooser when the local side
    // chooses.
    if (index < kSameGame) {
        requestGameMode(index, false);
        chooseOnlineGame(index, false);
        hideOnlinePhasePopups();
        return;
    }
    // The same game takes the mode recorded by the last chooseOnlineGame. Its global effect is
    // already known, so it is requested directly after the mode, and the side popup can follow at
    // once.
    const int32_t mode = matchProfile->onlineMode;
    chooseOnlineGame(mode, true);
    hideOnlinePhasePopups();
    requestGameMode(mode, true);
    requestGlobalEffect(static_cast<int32_t>(matchProfile->onlineGlobalEffect));
    showOnlineSidePopup();
}

void DraftMenu::wireOnline() {
    draftSendTimer.setBus(&services_.bus);
    countdownEndTimer.setBus(&services_.bus);
    // The guard lets the handlers use matchProfile without testing it; one registered past this
    // wrapper would have to test for itself.
    const auto online = [this](std::string_view name, std::function<void(const tq::Message&)> handler) {
        messages.add(name, [this, handler = std::move(handler)](const tq::Message& m) {
            if (answering_ && matchProfile && matchProfile->online)
                handler(m);
            return true;
        });
    };
    // The name is held as a view for the log line, so callers must pass text that outlives the
    // subscription, as the literals below do.
    const auto fromServer = [this, online](std::string_view name, std::function<void(const tq::Message&)> handler) {
        online(name, [this, name, handler = std::move(handler)](const tq::Message& m) {
            if (!seriesOver_)
                handler(m);
            else
                tq::logLine("Draft: \"%.*s\" after the series' end; ignored", static_cast<int>(name.size()), name.data());
        });
    };
    fromServer("ServerDraftBegin", [this](const tq::Message& m) { onDraftBegin(m); });
    fromServer("ServerDraftGameMode", [this](const tq::Message& m) { onDraftGameMode(m); });
    fromServer("ServerDraftBeginSkills", [this](const tq::Message& m) { onDraftBeginSkills(m); });
    fromServer("ServerDraftCountdown", [this](const tq::Message&) { onDraftCountdown(); });
    // Registered without the seriesOver_ filter: onOnlinePeerLost makes that test itself, and
    // repeated notices are dropped without a log line.
    online("PeerDisconected", [this](const tq::Message& m) { onOnlinePeerLost(m); });
    for (const char* popup : {"DraftMenu_EndPvP", "DraftMenu_EndPvPError"})
        listenClick(popup, [this, popup] {
            // A click counts only once the popup has almost faded in, so a click made while it is
            // still appearing does not leave the draft before the result can be read.
            const tq::UIComponent* shown = part(popup);
            if (shown && shown->alpha > 0.9f)
                goBack();
        });
}

void DraftMenu::onDraftBegin(const tq::Message& message) {
    int32_t chooser = -1;
    int32_t victories[2] = {0, 0};
    // Three fields need 12 bytes. Nothing is stored until all are read and the chooser is 0 or 1,
    // because onDraftBeginSkills later indexes the players with draftingSide.
    if (!field(message, 0, chooser) || !field(message, 1, victories[0]) || !field(message, 2, victories[1]) ||
        (chooser != 0 && chooser != 1)) {
        tq::logLine("Draft: a draft beginning without a chooser's slot; ignored");
        return;
    }
    draftingSide = chooser;
    matchProfile->players[0].victories = victories[0];
    matchProfile->players[1].victories = victories[1];
    publish("BlueScore", std::to_string(victories[0]));
    publish("RedScore", std::to_string(victories[1]));
    showOnlinePhasePopup(chooser);
    updateFightButton(false);
    startCountdown();
}

void DraftMenu::onDraftGameMode(const tq::Message& message) {
    int32_t mode = 0;
    int32_t keep = 0;
    if (!field(message, 0, mode) || !field(message, 1, keep) || mode < 0) {
        tq::logLine("Draft: a game mode without its values; ignored");
        return;
    }
    chooseOnlineGame(mode, keep == 1);
    // Modes from 3 up have no short name and show the first, "@CombatName@"; negative ones were
    // turned away above.
    publish("GameModeName", kShortModeNames[mode < kOnlineModes ? mode : 0]);
    refreshTexts("DraftMenu_OnlineWaitGameModeText");
}

void DraftMenu::onDraftBeginSkills(const tq::Message& message) {
    int32_t mode = 0;
    int32_t effect = 0;
    int32_t zones = 0;
    if (!field(message, 0, mode) || !field(message, 1, effect) || !field(message, 2, zones) || mode < 0) {
        tq::logLine("Draft: the skills' beginning without its values; ignored");
        return;
    }
    // Only the machine that waited has to catch up: it applies the chosen game and effect now and
    // moves on to its own draft. The chooser made these steps through its own buttons. The test
    // against 0 covers a side not yet set.
    const bool chooserRemote = draftingSide >= 0 && matchProfile->players[static_cast<size_t>(draftingSide)].remote;
    if (chooserRemote) {
        chooseOnlineGame(mode, true);
        chooseGlobalEffect(effect, false);
        hideOnlinePhasePopups();
        showOnlineSidePopup();
    }
    // Ends the countdown of the choice. Drafting then runs without a clock until
    // ServerDraftCountdown starts a new one.
    stopCountdown();
    publish("MapZones", std::to_string(zones));
    refreshTexts("DraftMenu_ZonesResultText");
    onlinePhase = 1;
}

void DraftMenu::onDraftCountdown() {
    if (tq::UIComponent* popup = part(kDraftEndPopup)) {
        appear(popup, kOnlineFade);
        popup->getTweenAnimator().playScript("Pop", kInterfaceChannel);
    }
    // Starts even when the popup is missing. If it runs out in phase 1, onCountdownEnd sends the
    // draft or closes the lobby.
    startCountdown();
}

// The network system's notice has no value, the lobby's one byte: the value is read within the
// message's length. A host hears the link's end from each of its peers (the guest's and its own
// client's at the server, the server's at its client): the first ends the series, the others
// have nothing left to end.
void DraftMenu::onOnlinePeerLost(const tq::Message& message) {
    if (seriesOver_)
        return;
    int32_t value = 0;
    if (message.size >= sizeof value)
        std::memcpy(&value, message.payload, sizeof value);
    else if (message.size >= 1)
        value = message.payload[0];
    hideOnlinePhasePopups();
    closeGlobalEffectChooser();
    for (const char* overlay : {"DraftMenu_OverlayBlue", "DraftMenu_OverlayRed"})
        if (tq::UIComponent* c = part(overlay))
            c->setActive(false);
    popupTimer.stop();
    stopCountdown();
    draftSendTimer.stop();
    pendingDraft_.clear();
    // From here fromServer logs and drops what the server still sends. answering_ stays set, as
    // the screen remains up to show the result.
    seriesOver_ = true;
    // An empty message leaves the value at 0 and shows the plain end. A single byte of 1, or an
    // int32 of 1, equals kLinkError and shows the error popup.
    const char* shown = value == kLinkError ? "DraftMenu_EndPvPError" : "DraftMenu_EndPvP";
    tq::logLine("Draft: the opponent is gone; the series is over (%s)", shown);
    appear(part(shown), kOnlineFade);
    if (tq::UIComponent* popup = part(shown))
        popup->getTweenAnimator().playScript("Pop", kInterfaceChannel);
}
