#pragma once

#include "engine/core/vector.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tq {
class CollisionableInterface;
}
class Elemental;

// What one sort of the fights reads of an item: the centre of its collider (none for a null item
// or one without a collider) and the unit it is (null for anything else).
struct FightItem {
    tq::Vector3 centre{};
    bool hasCentre = false;
    Elemental* unit = nullptr;
};

// The items of one sort's fights, each read once. The first item is read once for the run of its
// contacts (the walks hand over each item of the first list with all of its pairs in turn); the
// second through a table by item, since an item of the second list meets many of the first. Open
// addressing; every entry is stamped with its sort, so that no sort clears the table, which
// doubles while more than half of it is taken. A slot holds what was read, not where the item
// keeps it: the fights reach their second items in no order, and a read of the item's objects
// for each would be a read at random. Kept between sorts for its room only: what it holds is
// never read by a later sort.
class FightCentres {
public:
    void beginSort();
    // The lookups of an item met before are inline: they are nearly all of them. A reference
    // holds until the next lookup of the same kind.
    const FightItem& ofFirst(tq::CollisionableInterface* item) {
        if (item != lastFirst_)
            newFirst(item);
        return lastFirstItem_;
    }
    const FightItem& ofSecond(tq::CollisionableInterface* item) {
        const Slot* slot = slotFor(item);
        return slot->stamp == stamp_ ? slot->read : newSecond(item);
    }

private:
    static constexpr unsigned kFirstBits = 8;

    static FightItem read(tq::CollisionableInterface* item);

    struct Slot {
        tq::CollisionableInterface* item = nullptr;
        FightItem read;
        uint64_t stamp = 0;
    };

    void newFirst(tq::CollisionableInterface* item);
    const FightItem& newSecond(tq::CollisionableInterface* item);
    // The item's slot, or the free one where it would go.
    Slot* slotFor(tq::CollisionableInterface* item) {
        const uint64_t hash = reinterpret_cast<uintptr_t>(item) * 0x9E3779B97F4A7C15ull;
        const size_t mask = slots_.size() - 1;
        for (size_t at = static_cast<size_t>(hash >> (64 - bits_));; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.stamp != stamp_ || slot.item == item)
                return &slot;
        }
    }
    void resize(unsigned bits);

    std::vector<Slot> slots_;
    unsigned bits_ = 0;
    size_t taken_ = 0;
    uint64_t stamp_ = 0;
    // A null item reads as nothing, as the starting state says.
    tq::CollisionableInterface* lastFirst_ = nullptr;
    FightItem lastFirstItem_;
};
