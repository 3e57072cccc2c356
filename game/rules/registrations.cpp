// Every key's creator, registered from this one static initialiser: the order of initialisation
// across files is unspecified, and a later registration of a key must replace an earlier one.
#include "game/rules/death_effects.h"
#include "game/rules/elemental.h"
#include "game/rules/elemental_variants.h"
#include "game/rules/factory_registries.h"
#include "game/rules/global_cast_effects.h"
#include "game/rules/global_rule_effects.h"
#include "game/rules/global_spawn_effects.h"
#include "game/rules/movement_effects.h"
#include "game/rules/player_effects.h"
#include "game/rules/protection_effects.h"
#include "game/rules/sentence_effects.h"
#include "game/rules/skill_kinds.h"
#include "game/rules/summon_effects.h"
#include "game/rules/transformation_effects.h"
#include "game/rules/tutorial_stages.h"
#include "game/rules/unit_stat_effects.h"

#include <initializer_list>

namespace {

// Both ends belong to the range, which makes 20 keys that registerSkillEffects gives to one class
// in a loop.
constexpr int32_t kResourceModFirst = 9950;
constexpr int32_t kResourceModLast = 9969;

// The key is split into its hundreds and the remaining two digits: 1005 registers as 10 and 5, 101
// as 1 and 1. The creator is instantiated for each class but handed over as one that makes the
// base type.
template <class C>
void skills(std::initializer_list<SkillKey> keys) {
    for (SkillKey key : keys)
        registerSkillFactory(key / 100, key % 100, &createAs<Skill, C>);
}

// Units have their own registry, so a key such as 101 can name both a skill and a unit.
template <class C>
void elementals(std::initializer_list<SkillKey> keys) {
    for (SkillKey key : keys)
        registerElementalFactory(key / 100, key % 100, &createAs<Elemental, C>);
}

// Skill effects and global effects both go through here into one registry, so a key used in both
// lists would keep only the later class.
template <class C>
void effects(std::initializer_list<SkillKey> keys) {
    for (SkillKey key : keys)
        registerEffectFactory(key / 100, key % 100, &createAs<Effect, C>);
}

void registerSkills() {
    skills<EffectSkill>({0});
    skills<ElementalSkill>({101, 102, 103, 104, 203, 206, 207, 208, 405, 406, 412, 501, 504, 602, 603, 607, 706, 1005});
}

void registerElementals() {
    elementals<Elemental>({101, 102, 103, 104});
    // 501, 607, 706 and 1005 are listed here and again below with classes of their own. The later
    // call replaces the earlier one, so this line has to stay above those.
    elementals<ElementalT2>({203, 206, 207, 406, 412, 504, 501, 607, 706, 1005});
    elementals<ElementalWeak>({208});
    elementals<ElementalTornado>({405});
    elementals<ElementalTempest>({501});
    elementals<ElementalSnowball>({602});
    elementals<ElementalAsh>({603});
    elementals<ElementalShadow>({607});
    elementals<ElementalFlash>({706});
    elementals<ElementalPrism>({1005});
}

void registerSkillEffects() {
    effects<EffectDeath>({201, 301, 302, 303, 307, 1002, 9903});
    // 9909 here and 9908 among the stat effects below are the drain and the slow that EffectTime,
    // key 507, starts on the opponent; dropping either key breaks that effect.
    effects<EffectResourceMod>({202, 205, 209, 210, 306, 705, 9902, 9909, 9910, 9915, 9917});
    for (SkillKey key = kResourceModFirst; key <= kResourceModLast; ++key)
        effects<EffectResourceMod>({key});
    effects<EffectStatsMod>({204, 305, 409, 410, 414, 416, 509, 9905, 9906, 9908});
    effects<EffectElementalSwap>({308, 309, 310, 312, 904});
    effects<EffectSentence>({401, 403, 404, 902});
    effects<EffectDispel>({402, 502});
    effects<EffectPotion>({407});
    effects<EffectFreeze>({503, 806, 9901, 9916});
    effects<EffectSpawner>({505, 506, 508, 511, 604, 605, 608, 609, 611, 701});
    effects<EffectTime>({507});
    effects<EffectShield>({512, 9912});
    effects<EffectDeathDelayed>({601});
    effects<EffectPush>({613});
    effects<EffectGust>({709});
    effects<EffectForest>({801});
    effects<EffectConfuse>({802, 9904});
    // The three keys share a class, but its exception for unit 208 looks for key 807 alone.
    effects<EffectInmunity>({807, 9913, 9914});
    effects<EffectGravity>({809});
    effects<EffectSpeed>({810});
    effects<EffectProtection>({903});
    effects<EffectGhost>({910});
    effects<EffectOpposed>({1001});
    effects<EffectBlackMagic>({1004});
    effects<EffectGraveyard>({1108});
    effects<EffectPlague>({1137});
    effects<EffectFlagHold>({9907});
    effects<EffectInvincible>({9999});
    // The split also holds for five digits: 99999 registers as 999 and 99.
    effects<EffectHack>({99999});
}

// These keys start at 10001, so their first part is 100 or more: 10096 becomes 100 and 96.
void registerGlobalEffects() {
    effects<GEffectResourceMult>({10001, 10002, 10003, 10004});
    effects<GEffectZoneCap>({10005, 10096});
    effects<GEffectSkillMod>({10006, 10097, 10098, 10099});
    effects<GEffectSpeedUp>({10007});
    effects<GEffectSkillDuration>({10008});
    effects<GEffectGiants>({10009, 10010});
    effects<GEffectSplitT2>({10011});
    effects<GEAutoEffect>({10012, 10013, 10014, 10015});
    effects<GEAutoElemental>({10016, 10025});
    effects<GEAutoClone>({10017});
    effects<GEDeathClone>({10018, 10026});
    effects<GEAutoSpawn>({10019, 10027});
    effects<GEMeteorShower>({10020});
    effects<GEGlobalEnchants>({10021});
    effects<GEAutoCast>({10022, 10028});
    effects<GEFixedZones>({10023});
    effects<GEFixedBuffs>({10024});
    effects<GETutorial1>({10100});
    effects<GETutorial2>({10101});
    effects<GETutorial3>({10102});
    effects<GETutorial4>({10103});
}

// The result only serves to initialise the constant below, which is what makes the calls run.
bool registerAll() {
    registerSkills();
    registerElementals();
    registerSkillEffects();
    registerGlobalEffects();
    return true;
}

// Its dynamic initialisation does the registering, so the registries must already work during
// static initialisation. Nothing outside can name this constant, so the object file has to be
// linked in for it to run.
[[maybe_unused]] const bool kRegistered = registerAll();

} // namespace
