#include "game/match/game_module.h"

#include "engine/core/assert.h"
#include "engine/core/resource_library.h"
#include "engine/core/xml_resource.h"
#include "game/rules/cooldown.h"

#include <tinyxml2.h>

#include <atomic>

namespace {

// The application's module: published on the main thread before the game thread starts.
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
    TQ_ASSERT(module);
    return *module;
}

void GameModule::publishInstance(GameModule& module) {
    GameModule* none = nullptr;
    current.compare_exchange_strong(none, &module);
}

void GameModule::withdrawInstance(GameModule& module) {
    GameModule* published = &module;
    current.compare_exchange_strong(published, nullptr);
}

GameModule::GameModule(const MatchEnvironment& environment) : context(environment) {}

GameModule::~GameModule() = default;

bool GameModule::load() {
    if (const tinyxml2::XMLElement* config = gameConfig()) {
        readCooldowns(config);
        readSmartResources(config);
    }
    return true;
}

void GameModule::readSmartResources(const tinyxml2::XMLElement* config) {
    if (const tinyxml2::XMLElement* smart = config->FirstChildElement("smartresources")) {
        context.settings.smartResources = false;
        smart->QueryBoolAttribute("enable", &context.settings.smartResources);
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
