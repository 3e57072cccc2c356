#pragma once

#include "engine/core/vector.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tq {
class CollisionableInterface;
}

// The centres of the two items of one sort's fights, each found once. The first item's is read
// once for the run of its contacts (the walks hand over each item of the first list with all of
// its pairs in turn); the second's through a table by item, since an item of the second list
// meets many of the first. Open addressing; every entry is stamped with its sort, so that no sort
// clears the table, which doubles while more than half of it is taken. Kept between sorts for its
// room only: what it holds is never read by a later sort.
class FightCentres {
public:
    void beginSort();
    // The lookups of an item met before are inline: they are nearly all of them.
    const tq::Vector3* ofFirst(tq::CollisionableInterface* item) {
        return item == lastFirst_ ? lastFirstCentre_ : newFirst(item);
    }
    const tq::Vector3* ofSecond(tq::CollisionableInterface* item) {
        const Slot* slot = slotFor(item);
        return slot->stamp == stamp_ ? slot->centre : newSecond(item);
    }

private:
    static constexpr unsigned kFirstBits = 8;

    // The centre of the item's collider; null for a null item or one without a collider.
    static const tq::Vector3* centreOf(tq::CollisionableInterface* item);

    struct Slot {
        tq::CollisionableInterface* item = nullptr;
        const tq::Vector3* centre = nullptr;
        uint64_t stamp = 0;
    };

    const tq::Vector3* newFirst(tq::CollisionableInterface* item);
    const tq::Vector3* newSecond(tq::CollisionableInterface* item);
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
    tq::CollisionableInterface* lastFirst_ = nullptr;
    // A null item has no centre, as the starting state says.
    const tq::Vector3* lastFirstCentre_ = nullptr;
};
