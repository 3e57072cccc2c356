/*
 * Runs a match that ends when side 1's tower has no hit points left, while buffs listed in the
 * mode file are cast on the two players at set match times. Reading keeps each buff as a parsed
 * definition; start builds fresh effects from those lists into one queue per side, and update
 * casts from the front of each queue as match time passes. The lists are kept between runs so that
 * start can refill the queues, and start needs a bound match because the effects are made in its
 * context.
 */
#include "game/rules/game_endless.h"

#include "engine/core/keyed_xml.h"
#include "engine/core/game_clock.h"
#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/match_world.h"
#include "game/rules/tower.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstring>

TQ_REGISTER_RESOURCE(GameEndless, "GC02");

namespace {

using tinyxml2::XMLElement;

// The manager's cached document, else the file read here; null when it does not read.
std::shared_ptr<const tinyxml2::XMLDocument> readDefinition(const std::string& path, tq::ResourceManager* manager) {
    // The manager shares its parsed document using its own key; without a manager the file is read
    // with no key at all.
    if (manager) {
        const std::string& key = manager->xmlKey();
        return manager->shareXmlDocument(path, key.data(), key.size(), false, false);
    }
    auto document = std::make_shared<tinyxml2::XMLDocument>();
    if (tq::LoadFile(*document, path.c_str(), nullptr, 0) != tinyxml2::XML_SUCCESS)
        return nullptr;
    return document;
}

// A buff of the match made from its definition, without a board visual.
std::unique_ptr<EffectResourceMod> makeBuff(MatchContext& context, const TimedBuffEntry& entry) {
    auto buff = std::make_unique<EffectResourceMod>(context, 0, 0, Variant::Basic);
    buff->setPath(entry.path);
    // The root element exists because readPlayer lists an entry only after namesAnEffect has found
    // its "rid". The visual is dropped after loading, so one made by the load goes too.
    buff->loadFromXml(entry.definition->RootElement(), nullptr);
    buff->visual.reset();
    return buff;
}

// An effect's definition: its root's "rid" is the effect's tag.
bool namesAnEffect(const tinyxml2::XMLDocument& definition) {
    const XMLElement* root = definition.RootElement();
    const char* rid = root ? root->Attribute("rid") : nullptr;
    // The length test comes first because the view reads four characters regardless. A longer
    // "rid" passes when its first four match.
    return rid && std::strlen(rid) >= 4 && tq::makeTag(std::string_view(rid, 4)) == Effect::kTypeId;
}

} // namespace

tq::ResourceState GameEndless::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    for (const XMLElement* player = element->FirstChildElement("player"); player;
         player = player->NextSiblingElement("player")) {
        unsigned side = 0;
        // Ids other than 1 and 2 are skipped, which keeps the index below within the two lists. A
        // second element with the same id replaces the first one's buffs.
        if (player->QueryUnsignedAttribute("id", &side) != tinyxml2::XML_SUCCESS || side < 1 || side > 2)
            continue;
        readPlayer(player, buffLists[side - 1], manager);
    }
    return GameBasic::readXml(element, manager);
}

void GameEndless::readPlayer(const XMLElement* player, std::vector<TimedBuffEntry>& list, tq::ResourceManager* manager) {
    list.clear();
    for (const XMLElement* buff = player->FirstChildElement("buff"); buff; buff = buff->NextSiblingElement("buff")) {
        const char* config = buff->Attribute("config");
        if (!config)
            continue;
        TimedBuffEntry entry{.path = config, .definition = readDefinition(config, manager)};
        // A missing or unreadable "time" leaves the entry's default in place.
        buff->QueryDoubleAttribute("time", &entry.time);
        // An infinite time would block its queue for good, and NaN would count as due at once,
        // because comparing with it is false.
        if (!std::isfinite(entry.time)) {
            tq::logLine("Game mode %s: buff %s skipped, its time is no finite number", getPath().c_str(), config);
            continue;
        }
        if (!entry.definition) {
            tq::logLine("Game mode %s: buff %s skipped, its file does not read", getPath().c_str(), config);
            continue;
        }
        if (!namesAnEffect(*entry.definition)) {
            tq::logLine("Game mode %s: buff %s skipped, its file defines no effect", getPath().c_str(), config);
            continue;
        }
        list.push_back(std::move(entry));
    }
}

void GameEndless::clear() {
    for (std::vector<TimedBuffEntry>& list : buffLists)
        list.clear();
    timedBuffs1.clear();
    timedBuffs2.clear();
}

void GameEndless::start(const std::vector<int32_t>& globalEffects) {
    // Buff times count from the reset of match time below. The board calls follow the basic start
    // because that hides "TimeBoard".
    fillQueue(buffLists[0], timedBuffs1);
    fillQueue(buffLists[1], timedBuffs2);
    GameBasic::start(globalEffects);
    castTowerShield(*context_->player(2));
    context_->state.matchTime = 0;
    showBoard("TimeBoard", BoardShown::Shown);
    showBoard("RedBoard", BoardShown::Hidden);
}

// What an earlier run left uncast is deleted: every buff is cast again at its time.
void GameEndless::fillQueue(const std::vector<TimedBuffEntry>& list, std::deque<TimedBuff>& queue) {
    queue.clear();
    for (const TimedBuffEntry& entry : list) {
        queue.push_back({.effect = makeBuff(*context_, entry), .time = entry.time});
    }
}

void GameEndless::update() {
    MatchState& state = context_->state;
    // A missing tower scores 0 and so ends the match. That check comes before time advances, so no
    // buff is cast in the ending frame.
    const Tower* tower = context_->player(1)->tower.get();
    state.score[0] = tower ? tower->hitpoints : 0;
    updateMusic();
    if (state.score[0] <= 0) {
        finish(MatchResult::Side1Won);
        return;
    }
    state.matchTime += context_->matchChannel().delta;
    castDueBuff(timedBuffs1, 1);
    castDueBuff(timedBuffs2, 2);
}

void GameEndless::castDueBuff(std::deque<TimedBuff>& queue, int side) {
    // Only the front is looked at and the file's order is kept: a buff for 30 listed before one
    // for 10 holds it back until 30. Two buffs due together are cast on successive updates.
    if (queue.empty() || context_->state.matchTime < queue.front().time)
        return;
    // The world takes ownership before the emptied entry is popped, and the cast uses the pointer
    // it returns.
    Effect* buff = context_->world.addEffect(std::move(queue.front().effect));
    queue.pop_front();
    GamePlayer* player = context_->player(side);
    buff->cast(player, player, nullptr, nullptr);
}

void GameEndless::updateMusic() {
    const MatchState& state = context_->state;
    // Uses the score update has just stored, so it must run after that. The capacity is side 1's
    // tower alone.
    advanceMusic(state.score[0] + state.score[1], towerMaximum(1));
}
