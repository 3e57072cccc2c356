/*
 * Builds a match's shared state from the borrowed services and gives the rules their lookups:
 * players by side, cooldowns by name, match time and the current profile. Optional services stay
 * null pointers that are tested at use, while a missing presentation is replaced by the null one.
 */
#include "game/rules/match_context.h"

#include "engine/core/game_clock.h"
#include "engine/core/message_bus.h"
#include "game/player/achievements_control.h"
#include "game/player/player_profile.h"
#include "game/rules/cooldown.h"

// Members initialise in declaration order, so board, players and world receive this context before
// presentation_ is set; their constructors must not call presentation().
MatchContext::MatchContext(const MatchEnvironment& environment)
    : clock(environment.clock), bus(environment.bus), tweens(environment.tweens), resources(environment.resources),
      config(environment.config), worldManager(environment.worldManager), integrator(environment.integrator), detector(environment.detector),
      achievements(environment.achievements), actions(environment.actions), input(environment.input),
      mouse(environment.mouse), ui(environment.ui), playerProfile(environment.playerProfile),
      uiRoot(environment.uiRoot),
      board(*this), players{GamePlayer(*this, 1), GamePlayer(*this, 2)}, world(*this),
      presentation_(environment.presentation ? environment.presentation : &nullPresentation_) {
    if (environment.seed) {
        random.seed(*environment.seed);
        // The markers' seed is one higher, so seed 7 gives 7 to the rules and 8 to the markers.
        board.seedMarkers(*environment.seed + 1);
    }
}

// The players' skills go before the board and the cooldowns they point to.
MatchContext::~MatchContext() = default;

GamePlayer* MatchContext::player(int side) {
    if (side == 1 || side == 2)
        return &players[static_cast<size_t>(side - 1)];
    return nullptr;
}

const GamePlayer* MatchContext::player(int side) const { return const_cast<MatchContext*>(this)->player(side); }

std::shared_ptr<Cooldown> MatchContext::sharedCooldown(const std::string& name) {
    // The lookup inserts an empty slot for a new name, and the reference lets the next lines fill
    // it in place.
    std::shared_ptr<Cooldown>& cooldown = sharedCooldowns[name];
    if (!cooldown)
        cooldown = std::make_shared<Cooldown>(bus);
    return cooldown;
}

double MatchContext::matchTime() const { return clock.channelTime(kMatchChannel); }

const tq::ClockChannel& MatchContext::matchChannel() const { return clock.channels[kMatchChannel]; }

PlayerProfile* MatchContext::currentProfile() const { return playerProfile ? *playerProfile : nullptr; }

void MatchContext::countInProfile(uint32_t ProfileRecord::*count, uint32_t first) {
    PlayerProfile* profile = currentProfile();
    if (!profile)
        return;
    // Counts first, so the unlock step sees the new total; the count rises even without
    // achievements.
    const uint32_t reached = ++(profile->*count);
    if (achievements)
        achievements->unlockCountStep(reached, first);
}
