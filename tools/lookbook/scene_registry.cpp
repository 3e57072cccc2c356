/*
 * Keeps the scenes in one ordered list and finds them again by name or family. builtInScenes
 * passes a registry to each family's add function in turn, and add admits an entry only if its
 * name is valid and free and it has a function to make its scene. select then hands out pointers
 * into the registry's own vector, so the registry must outlive them and must not grow while they
 * are in use.
 */
#include "tools/lookbook/scene.h"

#include "tools/lookbook/board_match_scenes.h"
#include "tools/lookbook/board_scenes.h"
#include "tools/lookbook/control_selection_scenes.h"
#include "tools/lookbook/draft_scenes.h"
#include "tools/lookbook/spellbook_scenes.h"
#include "tools/lookbook/lobby_scenes.h"
#include "tools/lookbook/effect_scenes.h"
#include "tools/lookbook/hud_scenes.h"
#include "tools/lookbook/match_screen_scenes.h"
#include "tools/lookbook/match_view_scenes.h"
#include "tools/lookbook/menu_scenes.h"
#include "tools/lookbook/play_menu_scenes.h"
#include "tools/lookbook/matchmaker_scenes.h"
#include "tools/lookbook/particle_scenes.h"
#include "tools/lookbook/tutorial_scenes.h"
#include "tools/lookbook/unit_scenes.h"

#include <algorithm>

namespace tq::lookbook {
namespace {

// all_of is true for an empty string, so emptiness is tested separately, before front and back are
// read. Dots are refused too, which is why fileName cannot turn two different names into one file.
bool validName(const std::string& name) {
    const bool characters = std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '/';
    });
    return characters && !name.empty() && name.front() != '/' && name.back() != '/';
}

bool names(const SceneEntry& entry, const std::string& word) {
    if (entry.name == word)
        return true;
    // The added slash ends the word at a family border: "lobby" becomes "lobby/" and finds
    // "lobby/spellbook", while "lobby/spell" becomes "lobby/spell/" and finds nothing. An empty
    // word stays empty and names no scene.
    const std::string prefix = word.empty() || word.back() == '/' ? word : word + "/";
    return !prefix.empty() && entry.name.starts_with(prefix);
}

} // namespace

std::string SceneEntry::fileName() const {
    std::string file = name;
    std::replace(file.begin(), file.end(), '/', '.');
    return file + ".png";
}

bool SceneRegistry::add(SceneEntry entry) {
    const bool taken = std::any_of(scenes_.begin(), scenes_.end(),
                                   [&](const SceneEntry& other) { return other.name == entry.name; });
    if (taken || !validName(entry.name) || !entry.make)
        return false;
    scenes_.push_back(std::move(entry));
    return true;
}

std::vector<const SceneEntry*> SceneRegistry::select(const std::vector<std::string>& words,
                                                     std::vector<std::string>& unknown) const {
    // One flag per scene, so overlapping words choose it once and the second pass keeps registry
    // order whatever the order of the words.
    std::vector<bool> chosen(scenes_.size(), false);
    for (const std::string& word : words) {
        bool found = false;
        for (size_t i = 0; i < scenes_.size(); ++i)
            if (names(scenes_[i], word))
                chosen[i] = found = true;
        if (!found)
            unknown.push_back(word);
    }
    std::vector<const SceneEntry*> selected;
    for (size_t i = 0; i < scenes_.size(); ++i)
        if (chosen[i])
            selected.push_back(&scenes_[i]);
    return selected;
}

SceneRegistry builtInScenes() {
    SceneRegistry registry;
    addParticleScenes(registry);
    addLobbyScenes(registry);
    addEffectScenes(registry);
    addBoardScenes(registry);
    addBoardMatchScenes(registry);
    addMenuScenes(registry);
    addControlSelectionScenes(registry);
    addPlayMenuScenes(registry);
    addMatchmakerScenes(registry);
    addDraftScenes(registry);
    addSpellbookScenes(registry);
    addMatchScreenScenes(registry);
    addTutorialScenes(registry);
    addHudScenes(registry);
    addMatchViewScenes(registry);
    addMarkerScenes(registry);
    addUnitScenes(registry);
    return registry;
}

} // namespace tq::lookbook
