#pragma once

#include "engine/core/vector.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
}

namespace tq {
class ResourceManager;
class UIComponent;
} // namespace tq

class PlayerProfile;

// One match of the play menu's lists, in list order.
struct MatchListEntry {
    // The match file's path; its type id is the match id of the profile's stars and records. A
    // placeholder holds the bare file name until its file is read.
    std::string path;
    // The match file's document, shared through the resource manager; a placeholder holds the
    // document of the file that unlocks it.
    const tinyxml2::XMLDocument* document = nullptr;
    // 0 tutorial, 1 combat, 2 endless, 3 attack, 4 king, 5 capture.
    int32_t mode = 0;
    // The campaign entry whose file unlocks this one; -1 for the first and for elite matches.
    int64_t parent = -1;
    // The profile's stars for the match; -1 without a record (an elite match: 0 once open).
    int32_t stars = -1;
    // Whether the match's own file was read: an unlock whose file could not be read stays a
    // placeholder, shown locked.
    bool loaded = false;
    // The match's button and its part that takes the pointer and the focus; null until built.
    tq::UIComponent* button = nullptr;
    tq::UIComponent* clickable = nullptr;

    // Locked for negative stars: the clickable part takes the lock tint and refuses the pointer;
    // the lock and the three stars' full and empty faces follow the stars. Parts the button lacks
    // are skipped.
    void showStars(int32_t shownStars, const tq::Vector3& lockTint);
    // The marker of a match not yet tried: faded in over its own fade time (game thread), or
    // hidden at once.
    void showNewMarker(bool shown);
    // The clickable part takes the pointer.
    bool isOpen() const;
    // The marker is due on a match shown open without stars whose mode's first draft is still
    // ahead.
    bool wantsNewMarker(int32_t shownStars, const PlayerProfile& profile) const;
    // The text of the match file's root element of that name; empty when it has none.
    std::string rootText(const char* element) const;
};

// The game mode number of a match document: the decimal number after the first two characters of
// the "rid" of the game-mode file its "gamemode" names; 0 when there is none.
int32_t gameModeNumber(tq::ResourceManager& resources, const tinyxml2::XMLDocument* match);

// Where the campaign's files are read from: the manager's shared documents of the files in the
// folder (its path ends with "/").
struct CampaignSource {
    tq::ResourceManager& resources;
    std::string folder;
};

// Builds the campaign list from the named file, to be listed at the index with the given parent
// (the first call: the campaign's first file, 0, -1): each file read appends (or fills its
// reserved place with) an entry, then reserves consecutive places for the files its "unlock" elements
// name, in document order, and builds each of them in turn, depth first. The children of one file
// therefore sit side by side, and each entry's parent is the file that unlocks it.
//
// A file that cannot be read or has no "gamemode" adds nothing of its own (its reserved place
// stays a placeholder), with one log line. A name that is already listed (a file named twice, or an
// unlock back to an earlier file) is skipped with one log line, so every file is listed once
// and the list is finite whatever the files hold. The walk keeps its own stack: a long chain of
// files does not deepen the call stack.
void buildCampaignList(const CampaignSource& source, std::string_view fileName, size_t index, int64_t parent,
                       std::vector<MatchListEntry>& list);
