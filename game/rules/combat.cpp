/*
 * Decides fights between two units: whether they meet, what each deals on the element wheel, who
 * dies and what flashes. resolveCombat plays the fight for real, taking both scores from
 * combatScore, applying them as hits and passing the dead to the world; predictCombat uses the
 * same scores on const units and just names the outcome. The ids each unit keeps of those it
 * fought link the two, as a pair that has fought is predicted to do nothing.
 */
#include "game/rules/combat.h"

#include "game/rules/elemental.h"
#include "game/rules/match_context.h"
#include "game/rules/match_world.h"
#include "game/rules/visual_fx.h"

#include <array>
#include <utility>

namespace {

// Each kind and the kind it preys on.
constexpr std::array<std::pair<SkillKey, SkillKey>, 9> kPrey = {{{102, 103},
                                                                  {103, 104},
                                                                  {104, 102},
                                                                  {203, 206},
                                                                  {206, 207},
                                                                  {207, 203},
                                                                  {406, 504},
                                                                  {412, 406},
                                                                  {504, 412}}};

// Whether the unit counts as weak in a prediction: frozen, or weak without strength.
bool weakLike(const Elemental& unit) {
    return unit.state == ElementalState::Frozen || (unit.weak > 0 && unit.strong == 0);
}

bool outOfFightStates(const Elemental& unit) {
    return unit.state == ElementalState::Spawning || unit.state == ElementalState::Landing ||
           unit.state == ElementalState::Grounded;
}

// One count of the attacker's element for each listed element the defender has.
int32_t wheelShare(int32_t count, const Elemental& defender, std::initializer_list<int32_t Elemental::*> beaten) {
    if (count == 0)
        return 0;
    // The count is added once per matching element, not once per point: an attacker with 2 against
    // a defender having fire 3 and weak 1 scores 4.
    int32_t score = 0;
    for (int32_t Elemental::*element : beaten)
        score += defender.*element != 0 ? count : 0;
    return score;
}

bool survivesFightImmune(const Elemental& unit) { return unit.fightInmune && unit.hitPoints > 0; }

constexpr const char* kCombatVisual = "data/gfx/combat/combat.xml";
constexpr const char* kTowerHitVisual = "data/gfx/combat/towerhit.xml";

// A fresh instance of the visual at (x, y), shown once: it leaves as soon as its stages allow.
VisualFX* showOnce(MatchContext& context, const char* path, float x, float y) {
    VisualFX* fx = createVisualFX(context, path);
    if (!fx)
        return nullptr;
    fx->x = x;
    tq::Vector3 at = fx->transform.position;
    at.y = y;
    fx->transform.moveTo(at);
    fx->enter(context.matchTime());
    return fx;
}

} // namespace

SkillKey preyOf(SkillKey key) {
    for (const auto& [hunter, prey] : kPrey) {
        if (hunter == key)
            return prey;
    }
    return 0;
}

int32_t combatScore(const Elemental& attacker, const Elemental& defender) {
    // This share ignores mayDie: an air unit that may kill scores against another air unit even if
    // that one cannot die.
    int32_t score = attacker.air > 0 && defender.air > 0 && attacker.kill ? attacker.air : 0;
    if (!attacker.kill || !defender.mayDie)
        return score;
    // An air unit without strength leaves here, so its other elements do not count. Against a
    // frozen air unit both shares add up: air 1 scores 2.
    if (attacker.air != 0 && attacker.strong == 0)
        return score + (defender.state == ElementalState::Frozen ? attacker.air : 0);
    using E = Elemental;
    score += wheelShare(attacker.water, defender, {&E::fire, &E::water, &E::weak});
    score += wheelShare(attacker.fire, defender, {&E::earth, &E::fire, &E::weak});
    score += wheelShare(attacker.earth, defender, {&E::water, &E::earth, &E::weak});
    score += wheelShare(attacker.strong, defender, {&E::fire, &E::water, &E::earth, &E::weak});
    return score;
}

void resolveCombat(Elemental& first, Elemental& second, bool forced) {
    if (!forced && !Elemental::canFight(first, second))
        return;
    // Both calls run before either answer is looked at, so the second unit's meet happens even
    // when the first refuses.
    const bool firstMeets = first.meet(second, forced);
    const bool secondMeets = second.meet(first, forced);
    if (!firstMeets || !secondMeets)
        return;
    first.fightStart(second, 0);
    second.fightStart(first, 0);
    // Both scores are fixed before the first hit, so the damage one unit takes cannot lower what
    // it deals back.
    const int32_t firstScore = combatScore(first, second);
    const int32_t secondScore = combatScore(second, first);
    first.foughtIds.insert(second.runningId);
    second.foughtIds.insert(first.runningId);
    first.takeHit(&second, secondScore);
    second.takeHit(&first, firstScore);
    MatchContext& context = first.context;
    // Credit follows only when the world accepts the death. The two checks are independent, so
    // both units can die in one fight.
    if (first.hitPoints <= 0 && context.world.kill(first, {.killer = &second, .cause = DeathCause::ByKiller}))
        second.onKill(first);
    if (second.hitPoints <= 0 && context.world.kill(second, {.killer = &first, .cause = DeathCause::ByKiller}))
        first.onKill(second);
    // A hit on an immune unit that is still alive shows nothing; the flash needs a positive score
    // on a unit without that protection, or on one that died.
    const bool felt = (secondScore > 0 && !survivesFightImmune(first)) || (firstScore > 0 && !survivesFightImmune(second));
    if (felt) {
        context.match().shakeOnAttack();
        const tq::Vector3 a = first.transform.position;
        const tq::Vector3 b = second.transform.position;
        showCombatVisual(first.context, (a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
    }
}

CombatOutcome predictCombat(const Elemental& first, const Elemental& second) {
    if (first.foughtIds.contains(second.runningId) || second.foughtIds.contains(first.runningId) ||
        outOfFightStates(first) || outOfFightStates(second) || first.hitPoints <= 0 || second.hitPoints <= 0 ||
        first.isFinished() || second.isFinished())
        return CombatOutcome::None;
    if (first.ghost || second.ghost)
        return CombatOutcome::NobodyDies;
    const bool firstWeak = first.weak > 0 && first.strong == 0;
    const bool secondWeak = second.weak > 0 && second.strong == 0;
    // Two weak units cancel out and have to be caught before the single checks, which would name
    // the first as dying.
    if (firstWeak && secondWeak)
        return CombatOutcome::NobodyDies;
    if (weakLike(first))
        return CombatOutcome::FirstDies;
    if (weakLike(second))
        return CombatOutcome::SecondDies;
    const int32_t firstScore = combatScore(first, second);
    const int32_t secondScore = combatScore(second, first);
    // With both scores positive, mayDie decides: a unit that cannot die may still be scored on
    // through the air share.
    if (secondScore > 0 && firstScore > 0) {
        if (first.mayDie && second.mayDie)
            return CombatOutcome::BothDie;
        if (first.mayDie)
            return CombatOutcome::FirstDies;
        return second.mayDie ? CombatOutcome::SecondDies : CombatOutcome::NobodyDies;
    }
    // A one-sided score on a unit that cannot die counts as no fight, unlike the two-sided case
    // above.
    if (secondScore > 0)
        return first.mayDie ? CombatOutcome::FirstDies : CombatOutcome::None;
    return firstScore > 0 && second.mayDie ? CombatOutcome::SecondDies : CombatOutcome::None;
}

void showCombatVisual(MatchContext& context, float x, float y) { showOnce(context, kCombatVisual, x, y); }

void showTowerHit(MatchContext& context, const tq::Vector3& at, int towerSide, uint32_t picture) {
    VisualFX* fx = showOnce(context, kTowerHitVisual, at.x, at.y);
    if (!fx)
        return;
    if (towerSide == 2)
        fx->mirror();
    fx->setTextureIndex(picture);
}
