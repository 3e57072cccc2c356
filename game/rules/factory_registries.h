#pragma once

#include "game/rules/skill_key.h"

#include "engine/core/assert.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class Skill;
class Elemental;
class Effect;
class MatchContext;

// Makes a new object of one class for the caller's own category, index and upgraded flag, in the
// caller's match. The object only carries them and its class's defaults: its load reads its
// definition later.
template <class T>
using FactoryCreator = std::unique_ptr<T> (*)(MatchContext& context, int32_t category, int32_t index, Variant variant);

// Key -> creator. Filled at static initialisation from the one registration table (before any
// other thread exists) and only read afterwards, so lookups take no lock. Keys are looked up in
// a row of 100 creators per registered category.
template <class T>
class FactoryRegistry {
public:
    static FactoryRegistry& instance() {
        static FactoryRegistry registry;
        return registry;
    }

    // A second registration of a key replaces the first. Keys are never negative.
    void add(int32_t category, int32_t index, FactoryCreator<T> creator) {
        const int64_t key = int64_t{category} * kRowSize + index;
        TQ_ASSERT(key >= 0 && key <= std::numeric_limits<SkillKey>::max());
        const auto row = static_cast<size_t>(key / kRowSize);
        if (row >= rowOfCategory_.size())
            rowOfCategory_.resize(row + 1, kNoRow);
        if (rowOfCategory_[row] == kNoRow) {
            rowOfCategory_[row] = static_cast<int32_t>(rows_.size());
            rows_.emplace_back();
        }
        rows_[static_cast<size_t>(rowOfCategory_[row])][static_cast<size_t>(key % kRowSize)] = creator;
    }

    // The key's creator, else key 0's, called with the caller's own key; null without either.
    std::unique_ptr<T> create(MatchContext& context, int32_t category, int32_t index, Variant variant) const {
        FactoryCreator<T> creator = find(int64_t{category} * kRowSize + index);
        if (!creator)
            creator = find(0);
        return creator ? creator(context, category, index, variant) : nullptr;
    }

    // Whether the key has a creator of its own (key 0's stand-in aside).
    bool contains(int64_t key) const { return key > 0 && find(key) != nullptr; }

    // The number of registered keys.
    size_t size() const {
        size_t count = 0;
        for (const Row& row : rows_)
            for (FactoryCreator<T> creator : row)
                count += creator != nullptr;
        return count;
    }

private:
    static constexpr int64_t kRowSize = 100;
    static constexpr int32_t kNoRow = -1;
    using Row = std::array<FactoryCreator<T>, kRowSize>;

    FactoryRegistry() = default;

    FactoryCreator<T> find(int64_t key) const {
        if (key < 0 || static_cast<uint64_t>(key / kRowSize) >= rowOfCategory_.size())
            return nullptr;
        const int32_t row = rowOfCategory_[static_cast<size_t>(key / kRowSize)];
        return row == kNoRow ? nullptr : rows_[static_cast<size_t>(row)][static_cast<size_t>(key % kRowSize)];
    }

    std::vector<int32_t> rowOfCategory_;
    std::vector<Row> rows_;
};

using SkillFactoryRegistry = FactoryRegistry<Skill>;
using ElementalFactoryRegistry = FactoryRegistry<Elemental>;
using EffectFactoryRegistry = FactoryRegistry<Effect>;

// The creator of class C as a T: skills, units and effects are made for their match.
template <class T, class C>
std::unique_ptr<T> createAs(MatchContext& context, int32_t category, int32_t index, Variant variant) {
    return std::make_unique<C>(context, category, index, variant);
}

void registerSkillFactory(int32_t category, int32_t index, FactoryCreator<Skill> creator);
void registerElementalFactory(int32_t category, int32_t index, FactoryCreator<Elemental> creator);
void registerEffectFactory(int32_t category, int32_t index, FactoryCreator<Effect> creator);

// Every skill key makes a skill: one without a creator of its own makes an EffectSkill.
std::unique_ptr<Skill> createSkill(MatchContext& context, int32_t category, int32_t index, Variant variant);
// Null for a key without a unit or an effect of its own.
std::unique_ptr<Elemental> createElementalUnit(MatchContext& context, int32_t category, int32_t index, Variant variant);
std::unique_ptr<Effect> createEffect(MatchContext& context, SkillKey key, Variant variant);
