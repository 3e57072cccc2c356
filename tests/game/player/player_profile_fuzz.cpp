// Offers arbitrary bytes as a profile, as they are and scrambled with a slot's key. A document is
// either refused, and the profile stays exactly as it was, or read whole: the record keeps its
// invariants, holds only values its fields can hold, and writes a file that reads back to what
// it wrote.
#include "engine/core/keyed_xml.h"
#include "engine/core/log.h"
#include "game/player/achievements_control.h"
#include "game/player/player_profile.h"
#include "tests/game/player/written_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using tq::test::writtenText;

// Reads the text written by a profile into a fresh one and writes that again.
std::string rewrittenText(const std::string& text) {
    tinyxml2::XMLDocument doc;
    PlayerProfile profile;
    if (doc.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS || !profile.read(doc))
        std::abort();
    return writtenText(profile);
}

bool wellKept(const PlayerProfile& profile) {
    for (size_t i = 0; i < profile.skills.size(); ++i) {
        const auto found = profile.skillIndex.find(profile.skills[i].key);
        if (profile.skills[i].key == 0 || found == profile.skillIndex.end() || found->second != i)
            return false;
    }
    const auto effect = [](int32_t id) { return id >= 0 && id < PlayerProfile::kGlobalEffectCount; };
    const auto achievement = [](int32_t id) {
        return id >= 0 && static_cast<uint32_t>(id) < AchievementsControl::kAchievementCount;
    };
    const auto time = [](const MatchRecord& match) { return std::isfinite(match.matchTime) && match.matchTime >= 0; };
    return profile.skillIndex.size() == profile.skills.size() && profile.freeclue >= 1 &&
           profile.lastPlayedOnlineBrall == PlayerProfile::kNoOnlineMatch &&
           profile.lastGEs.size() <= PlayerProfile::kOfferSize &&
           std::all_of(profile.lastGEs.begin(), profile.lastGEs.end(), effect) &&
           std::all_of(profile.achievements.begin(), profile.achievements.end(), achievement) &&
           std::all_of(profile.matches.begin(), profile.matches.end(), time) && profile.lastOrdering <= 2 &&
           profile.lastOrderingDraft <= 2 && !std::isnan(profile.noGEChance);
}

void check(std::string_view bytes, const PlayerProfile::Key& key) {
    tinyxml2::XMLDocument doc;
    if (tq::ParseBytes(doc, bytes, key.data(), key.size()) != tinyxml2::XML_SUCCESS)
        return;
    PlayerProfile profile;
    profile.pve = 7;
    profile.setKnownSkill(101, SkillNews::New, SkillLook::Skin);
    const std::string before = writtenText(profile);
    const bool read = profile.read(doc);
    if (read != PlayerProfile::readRefusal(doc).empty())
        std::abort();
    if (!read) {
        if (writtenText(profile) != before)
            std::abort();
        return;
    }
    // Six decimals may round a number once; from then on the file stays the same.
    const std::string once = rewrittenText(writtenText(profile));
    if (!wellKept(profile) || rewrittenText(once) != once)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        tq::setLogSink([](std::string_view) {});
        return true;
    }();
    static_cast<void>(quiet);
    const PlayerProfile::Key key = PlayerProfile::keyOf("Water");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check(bytes, key);
    std::string scrambled(4, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        scrambled.push_back(static_cast<char>(static_cast<uint8_t>(bytes[i]) ^ key[i % key.size()]));
    check(scrambled, key);
    return 0;
}
