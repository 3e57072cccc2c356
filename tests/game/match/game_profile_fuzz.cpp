// Offers arbitrary bytes as the match definition a host sends, plain and scrambled with the
// exchange key. A definition that is accepted must hold only what a host's writer writes, within
// a draft's limits, and is saved and read again, keeping every field the writer keeps. Every
// document the bytes parse to is also tested as a spell build's compatibility.
#include "engine/core/platform_settings.h"
#include "engine/core/resource_manager.h"
#include "game/match/game_profile.h"
#include "game/match/spell_build.h"
#include "tests/support/temp_dir.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool sameFloat(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool sameSetup(const PlayerSetup& a, const PlayerSetup& b) {
    if (a.towerHp != b.towerHp || a.campfire != b.campfire || a.ai != b.ai || a.aiBrainFile != b.aiBrainFile ||
        a.skills.size() != b.skills.size())
        return false;
    for (size_t i = 0; i < a.skills.size(); ++i) {
        const SkillEntry& x = a.skills[i];
        const SkillEntry& y = b.skills[i];
        if (x.key != y.key || x.enhanced != y.enhanced || x.skin != y.skin)
            return false;
    }
    for (size_t i = 0; i < a.resources.size(); ++i) {
        if (!sameFloat(a.resources[i], b.resources[i]))
            return false;
    }
    return true;
}

bool sameKeptFields(const GameProfile& a, const GameProfile& b) {
    return a.gameModeFile == b.gameModeFile && a.boards == b.boards && a.maps == b.maps &&
           a.globalEffects == b.globalEffects && a.musicTable == b.musicTable &&
           sameFloat(a.crossFadeMid, b.crossFadeMid) && sameFloat(a.crossFadeEnd, b.crossFadeEnd) &&
           sameFloat(a.musicMid, b.musicMid) && sameFloat(a.musicEnd, b.musicEnd) &&
           sameSetup(a.players[0], b.players[0]) && sameSetup(a.players[1], b.players[1]);
}

void checkSaveAndReload(const GameProfile& profile, const std::string& path) {
    const uint8_t key = tq::platformSettings().profileExchangeKey;
    if (!profile.save(path, XmlLayout::Compact, &key, 1))
        return;
    GameProfile again;
    if (!again.load(*tq::ResourceManager::global.load(), path, &key, 1) || !sameKeptFields(profile, again))
        std::abort();
}

bool finiteNotNegative(float value) { return std::isfinite(value) && value >= 0; }

bool setupWithinLimits(const PlayerSetup& setup) {
    bool within = setup.towerHp >= 1 && setup.towerHp <= 127 && !setup.ai && setup.skills.size() <= 255 &&
                  setup.startEffects.empty();
    for (const SkillEntry& skill : setup.skills)
        within = within && skill.key >= 100 && skill.key <= 1199 && skill.skin >= 0 && skill.skin <= 127;
    for (float rate : setup.resources)
        within = within && finiteNotNegative(rate);
    return within;
}

bool withinLimits(const GameProfile& p) {
    bool within = setupWithinLimits(p.players[0]) && setupWithinLimits(p.players[1]) && p.rewards.empty() &&
                  !p.server && p.port == 0 && p.ip.empty() && finiteNotNegative(p.crossFadeMid) &&
                  finiteNotNegative(p.crossFadeEnd) && p.musicMid >= 0 && p.musicMid <= 1 && p.musicEnd >= 0 &&
                  p.musicEnd <= 1;
    for (int id : p.globalEffects)
        within = within && id >= 0 && id <= 255;
    return within;
}

void offer(const std::vector<uint8_t>& bytes, const std::string& againPath) {
    GameProfile profile;
    if (!profile.loadClientCopy(*tq::ResourceManager::global.load(), bytes))
        return;
    if (!withinLimits(profile))
        std::abort();
    checkSaveAndReload(profile, againPath);
}

// The root and its "compatibility" child, each as a build's compatibility element, against a match
// that its lists may or may not name.
void testCompatibility(const uint8_t* data, size_t size) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS || !doc.RootElement())
        return;
    GameProfile match;
    match.gameMode = 1;
    match.difficulty = 2;
    match.globalEffects = {3, 12};
    const tinyxml2::XMLElement* root = doc.RootElement();
    static_cast<void>(isSpellBuildCompatible(root, match));
    if (const tinyxml2::XMLElement* compatibility = root->FirstChildElement("compatibility"))
        static_cast<void>(isSpellBuildCompatible(compatibility, match));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tq::test::TempDir dir;
    static tq::ResourceManager manager;
    // Files are written below the temporary folder only; the "data/" paths that a definition may
    // name are read from the working directory, as the game reads them.
    static const bool ready = [] {
        tq::platformSettings().userFolder = dir.file("user");
        tq::ResourceManager::global = &manager;
        return true;
    }();
    static_cast<void>(ready);
    const std::string againPath = dir.file("again.xml");
    std::vector<uint8_t> plain(data, data + size);
    offer(plain, againPath);
    std::vector<uint8_t> scrambled = {0, 0, 0, 0};
    for (uint8_t byte : plain)
        scrambled.push_back(byte ^ tq::platformSettings().profileExchangeKey);
    offer(scrambled, againPath);
    testCompatibility(data, size);
    return 0;
}
