/*
 * Free functions through which the rest of the game fills and queries the three factory registries
 * for skills, units and effects. Each call goes to a single registry shared by the process, so
 * whatever one caller registers is there for all later creation.
 */
#include "game/rules/factory_registries.h"

#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/skill.h"

void registerSkillFactory(int32_t category, int32_t index, FactoryCreator<Skill> creator) {
    SkillFactoryRegistry::instance().add(category, index, creator);
}

void registerElementalFactory(int32_t category, int32_t index, FactoryCreator<Elemental> creator) {
    ElementalFactoryRegistry::instance().add(category, index, creator);
}

void registerEffectFactory(int32_t category, int32_t index, FactoryCreator<Effect> creator) {
    EffectFactoryRegistry::instance().add(category, index, creator);
}

std::unique_ptr<Skill> createSkill(MatchContext& context, int32_t category, int32_t index, Variant variant) {
    return SkillFactoryRegistry::instance().create(context, category, index, variant);
}

std::unique_ptr<Elemental> createElementalUnit(MatchContext& context, int32_t category, int32_t index, Variant variant) {
    return ElementalFactoryRegistry::instance().create(context, category, index, variant);
}

// The key is split because the creators take category and index apart; the registry joins them
// again as category × 100 + index, so 9 and 3 give 903.
std::unique_ptr<Effect> createEffect(MatchContext& context, SkillKey key, Variant variant) {
    return EffectFactoryRegistry::instance().create(context, keyCategory(key), keyIndex(key), variant);
}
