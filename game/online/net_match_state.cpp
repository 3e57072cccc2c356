/*
 * Turns the chosen mode and global effect into one concrete online match and keeps the draft's
 * bookkeeping around it. Mode and effect must be set before the match is chosen, because choosing
 * loads the mode's definition into the shared profile and narrows its boards and maps to one each.
 * Caps are computed from that loaded profile, so they come after the choice; clearing the draft
 * wipes both.
 */
#include "game/online/net_match_state.h"

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/resource_manager.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::array<const char*, kOnlineModeCount> kOnlineMatchFiles{
    "data/bralls/online/combat.xml", "data/bralls/online/king.xml", "data/bralls/online/capture.xml"};

// The list keeps one entry, drawn uniformly; an empty list stays empty.
void drawOne(std::vector<std::string>& entries, tq::Random& random) {
    // Returning here also keeps the modulo below from dividing by zero, and draws no random
    // number.
    if (entries.empty())
        return;
    // With 3 entries, a draw of 7 gives index 1: the second entry is copied to the front and the
    // rest are dropped.
    const size_t drawn = static_cast<size_t>(random.u64() % entries.size());
    entries.front() = entries[drawn];
    entries.resize(1);
}

} // namespace

const char* onlineMatchFile(int32_t mode) {
    if (mode < 0 || mode >= kOnlineModeCount)
        return nullptr;
    return kOnlineMatchFiles[static_cast<size_t>(mode)];
}

int32_t countBoardZones(const std::string& boardPath) {
    tq::ResourceManager* resources = tq::ResourceManager::global.load();
    const tinyxml2::XMLDocument* doc =
        resources ? resources->getXmlDocument(boardPath, nullptr, 0, false, false) : nullptr;
    const tinyxml2::XMLElement* root = doc ? doc->RootElement() : nullptr;
    const tinyxml2::XMLElement* size = root ? root->FirstChildElement("size") : nullptr;
    if (!size)
        return 0;
    int lanes = 0;
    // A readable attribute settles the count, negatives becoming 0; a missing or non-integer one
    // falls through to the text.
    if (size->QueryIntAttribute("size", &lanes) == tinyxml2::XML_SUCCESS)
        return std::max(lanes, 0);
    const char* text = size->GetText();
    if (!text || !*text)
        return 0;
    // Two commas, as in "1,1,1", mean 3 zones; a trailing comma counts as one more.
    return static_cast<int32_t>(std::count(text, text + std::strlen(text), ',')) + 1;
}

void NetMatchState::reset() {
    for (NetPeerRecord& peer : peers)
        peer = NetPeerRecord{};
    clearDraft();
}

void NetMatchState::clearDraft() {
    for (NetPeerRecord& peer : peers)
        peer.clearFlags();
    draftChooser = -1;
    mode = 0;
    globalEffect = 0;
    zones = kDefaultZones;
    profile.reset(KeepSkills::Yes);
    draftCaps = {};
}

void NetMatchState::capDrafts(const NetDraftCap& bonus) {
    for (size_t side = 0; side < draftCaps.size(); ++side) {
        const PlayerSetup& setup = profile.players[side];
        draftCaps[side].towerHp = setup.towerHp + bonus.towerHp;
        for (size_t i = 0; i < kResourceCount; ++i)
            draftCaps[side].resources[i] = setup.resources[i] + bonus.resources[i];
    }
}

bool NetMatchState::chooseOnlineMatch(tq::Random& random) {
    const char* file = onlineMatchFile(mode);
    if (!file) {
        tq::logLine("Online match not chosen: no mode %d", mode);
        return false;
    }
    profile.reset(KeepSkills::Yes);
    profile.reset(KeepSkills::No);
    profile.players[0].victories = peers[0].victories;
    profile.players[1].victories = peers[1].victories;
    tq::ResourceManager* resources = tq::ResourceManager::global.load();
    // On failure the previous match is already gone from the profile, while zones keeps its
    // earlier value.
    if (!resources || !profile.load(*resources, file))
        return false;
    profile.addGlobalEffect(globalEffect);
    profile.online = true;
    // Both machines play the copy of this profile: each would draw its own board from a list.
    drawOne(profile.boards, random);
    // Counted after the draw, so it describes the board that will be played; without boards it is
    // 0, not the default.
    zones = profile.boards.empty() ? 0 : countBoardZones(profile.boards.front());
    if (profile.maps.empty()) {
        tq::logLine("Online match %s has no map to draw", file);
        return true;
    }
    drawOne(profile.maps, random);
    return true;
}
