#include "game/rules/game_basic.h"

#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/tower.h"

#include <tinyxml2.h>

#include <memory>

TQ_REGISTER_RESOURCE(GameBasic, "GC01");

namespace {

constexpr const char* kTowerElements[2] = {"towerp1", "towerp2"};

} // namespace

tq::ResourceState GameBasic::readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* /*manager*/) {
    for (int side = 0; side < 2; ++side) {
        const tinyxml2::XMLElement* tower = element->FirstChildElement(kTowerElements[side]);
        const char* text = tower ? tower->GetText() : nullptr;
        towerFiles[side] = text ? text : "";
        if (towerFiles[side].empty()) {
            tq::logLine("Game mode %s refused: no \"%s\"", getPath().c_str(), kTowerElements[side]);
            return tq::ResourceState::Refused;
        }
    }
    return tq::ResourceState::Loaded;
}

bool GameBasic::bindMatch(MatchContext& context) {
    context_ = &context;
    for (int side = 1; side <= 2; ++side) {
        const std::string& path = towerFiles[side - 1];
        tq::Resource* made =
            context.resources ? context.resources->createInstance(path, false, tq::ResourceOwnership::Caller) : nullptr;
        std::unique_ptr<tq::Resource> owned(made);
        Tower* tower = tq::resourceCast<Tower>(made);
        // A tower without a model reads as incomplete, which serves a match all the same.
        const bool readable = tower && (tower->state() == tq::ResourceState::Loaded ||
                                        tower->state() == tq::ResourceState::Incomplete);
        if (!readable) {
            tq::logLine("Game mode %s: no tower read from %s", getPath().c_str(), path.c_str());
            return false;
        }
        owned.release();
        context.player(side)->setTower(std::unique_ptr<Tower>(tower));
    }
    return true;
}

void GameBasic::start(const std::vector<int32_t>& /*globalEffects*/) { musicStage = 0; }

void GameBasic::update() {}

void GameBasic::forceEnd(int32_t /*winner*/) {}
