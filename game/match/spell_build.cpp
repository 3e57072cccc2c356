/*
 * Gives the computer's side a spell build when it has none. prepareComputerSide decides whether
 * one is wanted; pickAiSpellBuild then filters the build files by their compatibility element and
 * draws among the survivors until one loads into the profile. The generator is used in that draw
 * alone, so filtering does not shift its sequence.
 */
#include "game/match/spell_build.h"

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/resource_manager.h"
#include "engine/core/text_utils.h"

#include <tinyxml2.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {


// When a group carries both lists, "include" decides and "exclude" is not read; a group with
// neither admits everything. For a list of 3 and 5 and a wanted value of 5, an include admits and
// an exclude refuses. An empty exclude list refuses nothing.
bool groupAdmits(const tinyxml2::XMLElement* compatibility, const char* name, const std::function<bool(int)>& matches) {
    const tinyxml2::XMLElement* group = compatibility->FirstChildElement(name);
    if (!group)
        return true;
    const char* include = group->Attribute("include");
    const char* exclude = include ? nullptr : group->Attribute("exclude");
    if (!include && !exclude)
        return true;
    std::vector<int> values;
    tq::parseIntVector(include ? include : exclude, values);
    const bool anyMatches = std::any_of(values.begin(), values.end(), matches);
    return include ? anyMatches : !anyMatches;
}

// The regular files of the folder, by name, so that a seed picks the same build everywhere.
std::vector<std::string> spellBuildFiles() {
    std::vector<std::string> files;
    std::error_code error;
    const std::filesystem::path folder = aiSpellBuildsFolder();
    // With the error code passed in, a folder that cannot be opened yields an end iterator instead
    // of an exception, so the result is an empty list and no build is picked.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error))
            files.push_back((folder / entry.path().filename()).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

std::filesystem::path aiSpellBuildsFolder() { return "data/ai/spellbuilds/"; }

bool isSpellBuildCompatible(const tinyxml2::XMLElement* compatibility, const GameProfile& profile) {
    const auto equals = [](int wanted) { return [wanted](int value) { return value == wanted; }; };
    // Several effects can be active at once: an include passes when at least one listed effect is
    // active, an exclude fails as soon as one is.
    const auto active = [&profile](int id) {
        return std::find(profile.globalEffects.begin(), profile.globalEffects.end(), id) != profile.globalEffects.end();
    };
    return groupAdmits(compatibility, "gamemodes", equals(profile.gameMode)) &&
           groupAdmits(compatibility, "geffects", active) &&
           groupAdmits(compatibility, "difficulty", equals(profile.difficulty));
}

bool pickAiSpellBuild(GameProfile& profile, tq::Random& random) {
    tq::ResourceManager* manager = tq::ResourceManager::global.load();
    if (!manager) {
        tq::logLine("No resource manager to read spell builds with");
        return false;
    }
    const std::string& key = manager->xmlKey();
    std::vector<std::string> candidates;
    for (const std::string& path : spellBuildFiles()) {
        const tinyxml2::XMLDocument* doc = manager->getXmlDocument(path, key.data(), key.size(), false, false);
        const tinyxml2::XMLElement* root = doc ? doc->RootElement() : nullptr;
        const tinyxml2::XMLElement* compatibility = root ? root->FirstChildElement("compatibility") : nullptr;
        if (compatibility && isSpellBuildCompatible(compatibility, profile))
            candidates.push_back(path);
    }
    // A failed load removes its candidate, so the loop ends after at most as many draws as there
    // were candidates. With three left, a draw of 7 tries index 7 % 3 = 1.
    while (!candidates.empty()) {
        const size_t chosen = random.u32() % candidates.size();
        if (profile.load(*manager, candidates[chosen]))
            return true;
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(chosen));
    }
    return false;
}

bool prepareComputerSide(GameProfile& profile, tq::Random& random) {
    PlayerSetup& computer = profile.players[1];
    if (!computer.ai || !computer.skills.empty())
        return false;
    const bool picked = pickAiSpellBuild(profile, random);
    // The reader takes the flag from the build's player entry, which names no brain: the side stays
    // the computer's, with the brain it had.
    computer.ai = true;
    return picked;
}
