#include "game/match/game_module.h"

#include <atomic>

namespace {

std::atomic<GameModule*> current{nullptr};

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
