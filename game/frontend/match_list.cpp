/*
 * Builds the campaign's match list by following "unlock" names from file to file, and makes a list
 * entry's button show its state. The walk keeps a stack of files still to read and a set of names
 * already listed. Places are reserved before their files are read, so indices handed out as
 * parents stay true while the list grows. Entries keep plain pointers to documents shared through
 * the resource manager. The button methods do nothing for a button or clickable part that is null.
 */
#include "game/frontend/match_list.h"

#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/ui/ui_component.h"
#include "game/player/player_profile.h"

#include <tinyxml2.h>

#include <algorithm>
#include <charconv>
#include <unordered_set>

namespace {

namespace flags = tq::ui_interaction;

// The first-draft flag of a mode that has one (endless, attack, king, capture).
const int32_t* firstDraftFlag(const PlayerProfile& profile, int32_t mode) {
    // Null stands for a mode without such a flag, which wantsNewMarker must tell apart from a flag
    // at 0.
    switch (mode) {
    case 2: return &profile.firstDraftEndless;
    case 3: return &profile.firstDraftAttack;
    case 4: return &profile.firstDraftKing;
    case 5: return &profile.firstDraftCapture;
    default: return nullptr;
    }
}

void setShown(tq::UIComponent* button, const char* child, bool shown) {
    if (tq::UIComponent* part = button->findByName<tq::UIComponent>(child))
        part->setActive(shown);
}

const tinyxml2::XMLDocument* sharedDocument(tq::ResourceManager& resources, const std::string& path) {
    const std::string& key = resources.xmlKey();
    return resources.getXmlDocument(path, key.data(), key.size(), false, false);
}

// A document that failed to load, one without a root and one without "gamemode" all give null. A
// result that is not null therefore proves that the root exists, which reserveUnlocks relies on.
const tinyxml2::XMLElement* gameModeElement(const tinyxml2::XMLDocument* match) {
    const tinyxml2::XMLElement* root = match ? match->RootElement() : nullptr;
    return root ? root->FirstChildElement("gamemode") : nullptr;
}

struct PendingFile {
    std::string name;
    size_t index = 0;
    int64_t parent = -1;
};

class CampaignBuilder {
public:
    // A list that already has entries seeds the set, so a later call skips their names too. Read
    // entries hold full paths and placeholders bare names; bareName makes both comparable to the
    // text of an "unlock".
    CampaignBuilder(const CampaignSource& source, std::vector<MatchListEntry>& list) : source_(source), list_(list) {
        for (const MatchListEntry& entry : list_)
            listed_.insert(bareName(entry.path));
    }

    void build(std::string_view fileName, size_t index, int64_t parent) {
        listed_.insert(std::string(fileName));
        std::vector<PendingFile> pending{{std::string(fileName), index, parent}};
        while (!pending.empty()) {
            const PendingFile file = std::move(pending.back());
            pending.pop_back();
            const std::vector<PendingFile> unlocked = buildOne(file);
            // Pushed in reverse, so the first file named is popped first. If A unlocks B and C,
            // and B unlocks D, the places are A 0, B 1, C 2, D 3, while the reading order is A, B,
            // D, C.
            pending.insert(pending.end(), unlocked.rbegin(), unlocked.rend());
        }
    }

private:
    std::string bareName(const std::string& path) const {
        return path.starts_with(source_.folder) ? path.substr(source_.folder.size()) : path;
    }

    // Lists the file and reserves the places of the files it unlocks; those, to be built next.
    std::vector<PendingFile> buildOne(const PendingFile& file) {
        const std::string path = source_.folder + file.name;
        const tinyxml2::XMLDocument* document = sharedDocument(source_.resources, path);
        if (!gameModeElement(document)) {
            tq::logLine("Campaign: %s cannot be read or names no \"gamemode\"; its place stays locked", path.c_str());
            return {};
        }
        // A value of its own, not a reference into list_: reserveUnlocks appends to the list while
        // it still reads the entry, and growth may move the elements.
        const MatchListEntry entry{.path = path,
                                   .document = document,
                                   .mode = gameModeNumber(source_.resources, document),
                                   .parent = file.parent,
                                   .loaded = true};
        // An index beyond the end appends, so it must be at most the list's size: the children
        // take it as their parent's place.
        if (file.index < list_.size())
            list_[file.index] = entry;
        else
            list_.push_back(entry);
        return reserveUnlocks(file, entry);
    }

    std::vector<PendingFile> reserveUnlocks(const PendingFile& file, const MatchListEntry& entry) {
        std::vector<PendingFile> unlocked;
        const size_t first = list_.size();
        const tinyxml2::XMLElement* root = entry.document->RootElement();
        for (const tinyxml2::XMLElement* e = root->FirstChildElement("unlock"); e; e = e->NextSiblingElement("unlock")) {
            const char* text = e->GetText();
            if (!text || !*text)
                continue;
            if (!listed_.insert(text).second) {
                tq::logLine("Campaign: %s unlocks %s, which is listed already; skipped", entry.path.c_str(), text);
                continue;
            }
            list_.push_back({.path = text, .document = entry.document, .mode = entry.mode,
                             .parent = static_cast<int64_t>(file.index)});
            // Counts the accepted names, so skipped ones leave no gap: with 4 entries listed, the
            // names b, b, c give b place 4 and c place 5.
            unlocked.push_back({text, first + unlocked.size(), static_cast<int64_t>(file.index)});
        }
        return unlocked;
    }

    const CampaignSource& source_;
    std::vector<MatchListEntry>& list_;
    std::unordered_set<std::string> listed_;
};

} // namespace

void MatchListEntry::showStars(int32_t shownStars, const tq::Vector3& lockTint) {
    const bool locked = shownStars < 0;
    if (clickable) {
        clickable->setHSL(locked ? lockTint : tq::Vector3{0, 0, 0}, false);
        clickable->setInteraction(flags::kPointer, !locked);
    }
    if (!button)
        return;
    // With two stars the top and middle are full and the bottom is empty; locked, at -1, the lock
    // shows with three empty stars.
    setShown(button, "PlayMenu_Lock", locked);
    setShown(button, "PlayMenu_TopStarFull", shownStars > 0);
    setShown(button, "PlayMenu_TopStarEmpty", shownStars < 1);
    setShown(button, "PlayMenu_MidStarFull", shownStars > 1);
    setShown(button, "PlayMenu_MidStarEmpty", shownStars < 2);
    setShown(button, "PlayMenu_BotStarFull", shownStars > 2);
    setShown(button, "PlayMenu_BotStarEmpty", shownStars < 3);
}

void MatchListEntry::showNewMarker(bool shown) {
    tq::UIComponent* marker = button ? button->findByName<tq::UIComponent>("SkillButton_New") : nullptr;
    if (!marker)
        return;
    if (shown) {
        marker->fadeAlpha(marker->alphaFadeTime, true);
        return;
    }
    marker->setAlpha(0.0f, true);
    marker->setActive(false);
}

// Asks the clickable part, not the stars: an entry whose button is not built yet counts as closed.
bool MatchListEntry::isOpen() const { return clickable && (clickable->interaction & flags::kPointer) != 0; }

bool MatchListEntry::wantsNewMarker(int32_t shownStars, const PlayerProfile& profile) const {
    const int32_t* firstDraft = firstDraftFlag(profile, mode);
    return shownStars == 0 && firstDraft && *firstDraft == 0;
}

// For a placeholder this reads the file that unlocks it, since that is the document it holds.
std::string MatchListEntry::rootText(const char* element) const {
    const tinyxml2::XMLElement* root = document ? document->RootElement() : nullptr;
    const tinyxml2::XMLElement* e = root ? root->FirstChildElement(element) : nullptr;
    return e && e->GetText() ? e->GetText() : "";
}

int32_t gameModeNumber(tq::ResourceManager& resources, const tinyxml2::XMLDocument* match) {
    const tinyxml2::XMLElement* mode = gameModeElement(match);
    if (!mode || !mode->GetText())
        return 0;
    const tinyxml2::XMLDocument* modeFile = sharedDocument(resources, mode->GetText());
    const tinyxml2::XMLElement* root = modeFile ? modeFile->RootElement() : nullptr;
    const char* rid = root ? root->Attribute("rid") : nullptr;
    const std::string_view text = rid ? rid : "";
    if (text.size() <= 2)
        return 0;
    int32_t number = 0;
    // Reads digits from the third character until something else comes: "ab3" gives 3, "ab12x"
    // gives 12. With no digit there, number stays 0.
    std::from_chars(text.data() + 2, text.data() + text.size(), number);
    return number;
}

void buildCampaignList(const CampaignSource& source, std::string_view fileName, size_t index, int64_t parent,
                       std::vector<MatchListEntry>& list) {
    CampaignBuilder(source, list).build(fileName, index, parent);
}
