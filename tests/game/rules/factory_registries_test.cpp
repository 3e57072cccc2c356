/*
 * Checks how a number key names a skill, a unit or an effect: the text and folder it maps to, its
 * packed form on the wire, and the class that the registries make from it. The expected classes
 * stand in one table written out by hand, and the last test holds the three create functions
 * against it for each key from 0 to 100000. A missing, extra or wrongly typed registration in that
 * range therefore fails. Adding or removing a registration means changing the table and the total
 * together.
 */
#include "game/rules/factory_registries.h"

#include "game/rules/death_effects.h"
#include "game/rules/elemental_variants.h"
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
#include "tests/game/rules/own_match_context.h"

#include <gtest/gtest.h>

#include <map>
#include <typeindex>
#include <vector>

namespace {

TEST(SkillKeyTest, TextsFoldersAndWireCodes) {
    // Categories below 100 use their own text as the folder under data/skills, with both numbers
    // padded to two digits. At 100 the root changes to data/geffects and the name becomes four
    // digits: 101_03 gives 0103. The rows for 99 and 100 sit on either side of that border.
    const struct {
        int category, index;
        const char* text;
        const char* folder;
    } keys[] = {
        {1, 2, "01_02", "data/skills/01_02/"},   {10, 5, "10_05", "data/skills/10_05/"},
        {11, 37, "11_37", "data/skills/11_37/"}, {99, 17, "99_17", "data/skills/99_17/"},
        {100, 1, "100_01", "data/geffects/0001/"}, {101, 3, "101_03", "data/geffects/0103/"},
        {999, 99, "999_99", "data/geffects/0099/"},
    };
    for (const auto& k : keys) {
        EXPECT_EQ(keyText(k.category, k.index), k.text);
        EXPECT_EQ(keyFolder(k.category, k.index), k.folder);
    }

    // The key sits in the low bits, 203 being 0xCB. The upgrade sets 0x40000000 and side 2 sets
    // 0x80000000, so both together give 0xC00000CB. Side 1 sets nothing, which is why a basic unit
    // of side 1 travels as its bare key.
    EXPECT_EQ(encodeElementalWireCode({203, true, 2}), 0xC00000CBu);
    EXPECT_EQ(encodeElementalWireCode({203, true, 1}), 0x400000CBu);
    EXPECT_EQ(encodeElementalWireCode({1005, false, 1}), 1005u);
    const ElementalWireCode decoded = decodeElementalWireCode(0xC00000CBu);
    EXPECT_EQ(decoded.key, 203);
    EXPECT_TRUE(decoded.upgraded);
    EXPECT_EQ(decoded.side, 2);
}

TEST(FactoryRegistriesTest, CreatorsGetTheCallersKey) {
    tq::test::OwnMatchContext own;
    // No skill is registered for 308, so the registry falls back to EffectSkill. The fallback must
    // carry the caller's 3 and 8, or all such skills would look alike.
    const std::unique_ptr<Skill> fallback = createSkill(own.context, 3, 8, Variant::Basic);
    ASSERT_NE(dynamic_cast<EffectSkill*>(fallback.get()), nullptr);
    EXPECT_EQ(fallback->category(), 3);
    EXPECT_EQ(fallback->index(), 8);
    EXPECT_FALSE(fallback->upgraded());

    const std::unique_ptr<Skill> unit = createSkill(own.context, 1, 2, Variant::Upgraded);
    ASSERT_NE(dynamic_cast<ElementalSkill*>(unit.get()), nullptr);
    EXPECT_TRUE(unit->upgraded());

    // Effects and units have no fallback: an unregistered key gives null. The registries are also
    // separate, since 101 does make a unit and 301 does make an effect.
    EXPECT_EQ(createEffect(own.context, 101, Variant::Basic), nullptr);
    EXPECT_EQ(createElementalUnit(own.context, 3, 1, Variant::Basic), nullptr);

    // Effects take the whole key, while skills and units take category and index. The cast shows
    // that the plague is a kind of sentence effect, and typeid that it is the derived class and
    // not the plain one.
    const std::unique_ptr<Effect> plague = createEffect(own.context, 1137, Variant::Upgraded);
    ASSERT_NE(dynamic_cast<EffectSentence*>(plague.get()), nullptr);
    EXPECT_EQ(typeid(*plague), typeid(EffectPlague));
    EXPECT_EQ(plague->key(), 1137);
    EXPECT_TRUE(plague->upgraded);
    const std::unique_ptr<Elemental> tempest = createElementalUnit(own.context, 5, 1, Variant::Basic);
    EXPECT_EQ(typeid(*tempest), typeid(ElementalTempest));
    // One class serves several keys, so the class alone cannot tell which unit this is; the key
    // has to be passed through from the caller.
    const std::unique_ptr<Elemental> t2 = createElementalUnit(own.context, 2, 3, Variant::Basic);
    EXPECT_EQ(typeid(*t2), typeid(ElementalT2));
    EXPECT_EQ(t2->key(), 203);
    // Each made unit and effect belongs to the match it was made for.
    EXPECT_EQ(&plague->context, &own.context);
    EXPECT_EQ(&t2->context, &own.context);
}

// Part of the lookup key in the last test, because the same number may be registered more than
// once: 101 makes both a skill and a unit.
enum class Registry { Skill, Elemental, Effect };

struct Registration {
    Registry registry;
    std::type_index type;
    std::vector<int> keys;
};

// Both ends are included: 9950 to 9969 gives 20 keys.
std::vector<int> keyRange(int first, int last) {
    std::vector<int> keys;
    for (int key = first; key <= last; ++key)
        keys.push_back(key);
    return keys;
}

// What every registered key makes after start-up.
std::vector<Registration> expectedTable() {
    using R = Registry;
    std::vector<int> resourceMods = {202, 205, 209, 210, 306, 705, 9902, 9909, 9910, 9915, 9917};
    for (int key : keyRange(9950, 9969))
        resourceMods.push_back(key);
    // Key 0 stands for the fallback skill. The 18 keys of ElementalSkill are the same 18 that the
    // unit rows spread over their classes, so a new unit needs an entry in both places. With 19
    // skill, 18 unit and 133 effect keys the table comes to 170.
    return {
        {R::Skill, typeid(EffectSkill), {0}},
        {R::Skill, typeid(ElementalSkill),
         {101, 102, 103, 104, 203, 206, 207, 208, 405, 406, 412, 501, 504, 602, 603, 607, 706, 1005}},
        {R::Elemental, typeid(Elemental), {101, 102, 103, 104}},
        {R::Elemental, typeid(ElementalT2), {203, 206, 207, 406, 412, 504}},
        {R::Elemental, typeid(ElementalWeak), {208}},
        {R::Elemental, typeid(ElementalTornado), {405}},
        {R::Elemental, typeid(ElementalTempest), {501}},
        {R::Elemental, typeid(ElementalSnowball), {602}},
        {R::Elemental, typeid(ElementalAsh), {603}},
        {R::Elemental, typeid(ElementalShadow), {607}},
        {R::Elemental, typeid(ElementalFlash), {706}},
        {R::Elemental, typeid(ElementalPrism), {1005}},
        {R::Effect, typeid(EffectDeath), {201, 301, 302, 303, 307, 1002, 9903}},
        {R::Effect, typeid(EffectResourceMod), resourceMods},
        {R::Effect, typeid(EffectStatsMod), {204, 305, 409, 410, 414, 416, 509, 9905, 9906, 9908}},
        {R::Effect, typeid(EffectElementalSwap), {308, 309, 310, 312, 904}},
        {R::Effect, typeid(EffectSentence), {401, 403, 404, 902}},
        {R::Effect, typeid(EffectDispel), {402, 502}},
        {R::Effect, typeid(EffectPotion), {407}},
        {R::Effect, typeid(EffectFreeze), {503, 806, 9901, 9916}},
        {R::Effect, typeid(EffectSpawner), {505, 506, 508, 511, 604, 605, 608, 609, 611, 701}},
        {R::Effect, typeid(EffectTime), {507}},
        {R::Effect, typeid(EffectShield), {512, 9912}},
        {R::Effect, typeid(EffectDeathDelayed), {601}},
        {R::Effect, typeid(EffectPush), {613}},
        {R::Effect, typeid(EffectGust), {709}},
        {R::Effect, typeid(EffectForest), {801}},
        {R::Effect, typeid(EffectConfuse), {802, 9904}},
        {R::Effect, typeid(EffectInmunity), {807, 9913, 9914}},
        {R::Effect, typeid(EffectGravity), {809}},
        {R::Effect, typeid(EffectSpeed), {810}},
        {R::Effect, typeid(EffectProtection), {903}},
        {R::Effect, typeid(EffectGhost), {910}},
        {R::Effect, typeid(EffectOpposed), {1001}},
        {R::Effect, typeid(EffectBlackMagic), {1004}},
        {R::Effect, typeid(EffectGraveyard), {1108}},
        {R::Effect, typeid(EffectPlague), {1137}},
        {R::Effect, typeid(EffectFlagHold), {9907}},
        {R::Effect, typeid(EffectInvincible), {9999}},
        {R::Effect, typeid(EffectHack), {99999}},
        {R::Effect, typeid(GEffectResourceMult), keyRange(10001, 10004)},
        {R::Effect, typeid(GEffectZoneCap), {10005, 10096}},
        {R::Effect, typeid(GEffectSkillMod), {10006, 10097, 10098, 10099}},
        {R::Effect, typeid(GEffectSpeedUp), {10007}},
        {R::Effect, typeid(GEffectSkillDuration), {10008}},
        {R::Effect, typeid(GEffectGiants), {10009, 10010}},
        {R::Effect, typeid(GEffectSplitT2), {10011}},
        {R::Effect, typeid(GEAutoEffect), keyRange(10012, 10015)},
        {R::Effect, typeid(GEAutoElemental), {10016, 10025}},
        {R::Effect, typeid(GEAutoClone), {10017}},
        {R::Effect, typeid(GEDeathClone), {10018, 10026}},
        {R::Effect, typeid(GEAutoSpawn), {10019, 10027}},
        {R::Effect, typeid(GEMeteorShower), {10020}},
        {R::Effect, typeid(GEGlobalEnchants), {10021}},
        {R::Effect, typeid(GEAutoCast), {10022, 10028}},
        {R::Effect, typeid(GEFixedZones), {10023}},
        {R::Effect, typeid(GEFixedBuffs), {10024}},
        {R::Effect, typeid(GETutorial1), {10100}},
        {R::Effect, typeid(GETutorial2), {10101}},
        {R::Effect, typeid(GETutorial3), {10102}},
        {R::Effect, typeid(GETutorial4), {10103}},
    };
}

// Gives a plain pointer to an object that a temporary owns. It stays valid until the end of the
// full expression, so the result may be passed straight into a call but not kept.
template <class T>
const T* made(const std::unique_ptr<T>& object) {
    return object.get();
}

TEST(FactoryRegistriesTest, EveryKeyMakesItsClassAndNoOtherKeyMakesAUnitOrAnEffect) {
    tq::test::OwnMatchContext own;
    std::map<std::pair<Registry, int>, std::type_index> expected;
    // emplace refuses a key already present in the same registry, so a number listed twice by
    // mistake stops the test here instead of hiding one of its classes.
    for (const Registration& r : expectedTable())
        for (int key : r.keys)
            ASSERT_TRUE(expected.emplace(std::make_pair(r.registry, key), r.type).second) << key;
    ASSERT_EQ(expected.size(), 170u);
    // The scan below ends at 100000 and cannot see registrations beyond it; the total of the three
    // registries does.
    EXPECT_EQ(SkillFactoryRegistry::instance().size() + ElementalFactoryRegistry::instance().size() +
                  EffectFactoryRegistry::instance().size(),
              170u);

    // A key outside the table must give null, and one inside it the exact class. The ASSERT leaves
    // just this lambda, so one bad key is reported and the scan goes on to the next.
    const auto expectMade = [&](Registry registry, int key, const auto& object) {
        const auto found = expected.find({registry, key});
        if (found == expected.end()) {
            EXPECT_EQ(object, nullptr) << key;
            return;
        }
        ASSERT_NE(object, nullptr) << key;
        EXPECT_EQ(std::type_index(typeid(*object)), found->second) << key;
    };
    // Runs one past 99999, the highest key in the table, which splits into category 999 and index
    // 99.
    for (int key = 0; key <= 100000; ++key) {
        const int category = key / 100, index = key % 100;
        const std::unique_ptr<Skill> skill = createSkill(own.context, category, index, Variant::Basic);
        ASSERT_NE(skill, nullptr) << key;
        EXPECT_EQ(skill->key(), key);
        // Skills are checked apart from the other two, since a key without a registration must
        // give the fallback class here and not null.
        const auto found = expected.find({Registry::Skill, key});
        EXPECT_EQ(std::type_index(typeid(*skill)),
                  found == expected.end() ? std::type_index(typeid(EffectSkill)) : found->second)
            << key;
        expectMade(Registry::Elemental, key, made(createElementalUnit(own.context, category, index, Variant::Basic)));
        expectMade(Registry::Effect, key, made(createEffect(own.context, key, Variant::Basic)));
    }
}

} // namespace
