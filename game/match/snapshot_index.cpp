/*
 * Looks up pointers by non-zero 32-bit id with linear probing. A slot counts as taken while its
 * stamp equals the table's current generation, so reset empties the table by raising that number,
 * add stamps what it writes, and find treats an older stamp as a free slot. Single entries cannot
 * be removed, which is why a probe may stop at the first free slot.
 */
#include "game/match/snapshot_index.h"

#include "engine/core/assert.h"
#include "game/match/net_snapshot.h"
#include "game/rules/elemental.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace {

// At most half full, so that a probe ends soon.
size_t slotsFor(size_t count) { return std::bit_ceil(std::max<size_t>(count * 2, 16)); }

} // namespace

template <class T>
void NetIdTable<T>::reset(size_t count) {
    size_ = 0;
    if (++generation_ == 0) {
        // The generations wrapped: slots of the first round would look taken again.
        std::fill(slots_.begin(), slots_.end(), Slot{});
        generation_ = 1;
    }
    if (slots_.size() < slotsFor(count))
        grow(slotsFor(count));
}

template <class T>
void NetIdTable<T>::grow(size_t slots) {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots));
    mask_ = slots - 1;
    size_ = 0;
    for (const Slot& slot : old) {
        if (slot.generation == generation_)
            add(slot.id, slot.item);
    }
}

template <class T>
size_t NetIdTable<T>::slotOf(uint32_t id) const {
    // Fibonacci hashing spreads the consecutive ids a match hands out.
    size_t slot = static_cast<size_t>((uint64_t{id} * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
    while (isTaken(slots_[slot]) && slots_[slot].id != id)
        slot = (slot + 1) & mask_;
    return slot;
}

template <class T>
void NetIdTable<T>::add(uint32_t id, T* item) {
    if (id == 0)
        return;
    // Growth comes before the probe: grow replaces slots_, so a reference taken earlier would
    // dangle, and the free half is what ends slotOf's loop. With 16 slots, the ninth entry gives 9
    // * 2 = 18 and the table becomes 32.
    if ((size_ + 1) * 2 > slots_.size())
        grow(slotsFor(size_ + 1));
    Slot& slot = slots_[slotOf(id)];
    if (isTaken(slot))
        return;
    slot = {id, generation_, item};
    ++size_;
}

template <class T>
T* NetIdTable<T>::find(uint32_t id) const {
    if (id == 0 || slots_.empty())
        return nullptr;
    const Slot& slot = slots_[slotOf(id)];
    return isTaken(slot) ? slot.item : nullptr;
}

template class NetIdTable<Elemental>;
template class NetIdTable<const NetElementalState>;
