#include "game/match/game_module.h"

#include "engine/core/resource_library.h"
#include "engine/core/xml_resource.h"
#include "game/rules/cooldown.h"

#include <tinyxml2.h>

#include <atomic>

namespace {

std::atomic<GameModule*> current{nullptr};

// The root element of the game configuration's "GameConfig"; null when there is none.
const tinyxml2::XMLElement* gameConfig() {
    tq::ResourceLibrary* library = tq::configLibrary;
    auto* config = library ? tq::resourceCast<tq::XMLResource>(library->get("GameConfig")) : nullptr;
    return config ? config->document.RootElement() : nullptr;
}

} // namespace

GameModule& GameModule::instance() {
    GameModule* module = current.load();
    if (!module) {
        module = new GameModule();
        current.store(module);
    }
    return *module;
}

void GameModule::destroyInstance() { delete current.exchange(nullptr); }

GameModule::GameModule() = default;

GameModule::~GameModule() = default;

GamePlayer* GameModule::player(int side) {
    if (side == 1 || side == 2)
        return &players[side - 1];
    return nullptr;
}

std::shared_ptr<Cooldown> GameModule::sharedCooldown(const std::string& name) {
    std::shared_ptr<Cooldown>& cooldown = sharedCooldowns[name];
    if (!cooldown)
        cooldown = std::make_shared<Cooldown>();
    return cooldown;
}

bool GameModule::load() {
    if (const tinyxml2::XMLElement* config = gameConfig()) {
        readCooldowns(config);
        readSmartResources(config);
    }
    return true;
}

void GameModule::readSmartResources(const tinyxml2::XMLElement* config) {
    if (const tinyxml2::XMLElement* smart = config->FirstChildElement("smartresources")) {
        smartResources = false;
        smart->QueryBoolAttribute("enable", &smartResources);
    }
}

void GameModule::readCooldowns(const tinyxml2::XMLElement* config) {
    const tinyxml2::XMLElement* list = config->FirstChildElement("cooldowns");
    if (!list)
        return;
    for (const tinyxml2::XMLElement* entry = list->FirstChildElement("cooldown"); entry;
         entry = entry->NextSiblingElement("cooldown")) {
        const char* name = entry->Attribute("name");
        float time = 0;
        entry->QueryFloatAttribute("time", &time);
        for (const char* side : {"1", "2"})
            sharedCooldown(std::string(name ? name : "") + side)->defaultDuration = time;
    }
}
