// Offers arbitrary bytes as a game-mode file to the attack, endless, king and capture readers. Each
// mode reads the file or refuses it; what reads has a finite time (attack), finite buff times with a
// definition each (endless), an interval of finite seconds above 0 and finite factors (king), both
// goals and finite flag numbers (capture).
// Nothing read is kept past the input: the leak checker sees every buff and document freed.
#include "engine/core/resource_manager.h"
#include "game/rules/game_attack.h"
#include "game/rules/game_capture.h"
#include "game/rules/game_endless.h"
#include "game/rules/game_king.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool holds) {
    if (!holds)
        std::abort();
}

void readAttack(const tinyxml2::XMLElement* root, tq::ResourceManager& manager) {
    GameAttack attack;
    if (attack.loadFromXml(root, &manager) == tq::ResourceState::Loaded)
        check(std::isfinite(attack.attackTime));
}

void readEndless(const tinyxml2::XMLElement* root, tq::ResourceManager& manager) {
    GameEndless endless;
    if (endless.loadFromXml(root, &manager) != tq::ResourceState::Loaded)
        return;
    for (const std::vector<TimedBuffEntry>& list : endless.buffLists)
        for (const TimedBuffEntry& entry : list)
            check(std::isfinite(entry.time) && entry.definition != nullptr);
}

void readKing(const tinyxml2::XMLElement* root, tq::ResourceManager& manager) {
    GameKing king;
    if (king.loadFromXml(root, &manager) != tq::ResourceState::Loaded)
        return;
    check(std::isfinite(king.evaluation) && king.evaluation > 0);
    check(std::isfinite(king.scoreFeed) && std::isfinite(king.attenuation));
}

void readCapture(const tinyxml2::XMLElement* root, tq::ResourceManager& manager) {
    GameCapture capture;
    if (capture.loadFromXml(root, &manager) != tq::ResourceState::Loaded)
        return;
    check(capture.goal1 && capture.goal2);
    check(std::isfinite(capture.spawnInterval) && std::isfinite(capture.intervalVariation) &&
          std::isfinite(capture.groundChance) && std::isfinite(capture.xVariation));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS || !doc.RootElement())
        return 0;
    // A manager of the input's own: the buff documents it caches go with it.
    tq::ResourceManager manager;
    readAttack(doc.RootElement(), manager);
    readEndless(doc.RootElement(), manager);
    readKing(doc.RootElement(), manager);
    readCapture(doc.RootElement(), manager);
    return 0;
}
