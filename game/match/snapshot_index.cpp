#include "game/match/snapshot_index.h"

#include "engine/core/assert.h"
#include "game/match/net_snapshot.h"
#include "game/rules/elemental.h"

#include <bit>

template <class T>
void NetIdTable<T>::reset(size_t count) {
    // At most half full, so that a probe ends soon.
    const size_t wanted = std::bit_ceil(std::max<size_t>(count * 2, 16));
    if (slots_.size() < wanted)
        slots_.resize(wanted);
    std::fill(slots_.begin(), slots_.end(), std::pair<uint32_t, T*>{0, nullptr});
    mask_ = slots_.size() - 1;
}

template <class T>
size_t NetIdTable<T>::slotOf(uint32_t id) const {
    // Fibonacci hashing spreads the consecutive ids a match hands out.
    size_t slot = static_cast<size_t>((uint64_t{id} * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
    while (slots_[slot].first != 0 && slots_[slot].first != id)
        slot = (slot + 1) & mask_;
    return slot;
}

template <class T>
void NetIdTable<T>::add(uint32_t id, T* item) {
    if (id == 0)
        return;
    TQ_ASSERT(!slots_.empty());
    const size_t slot = slotOf(id);
    if (slots_[slot].first == 0)
        slots_[slot] = {id, item};
}

template <class T>
T* NetIdTable<T>::find(uint32_t id) const {
    if (id == 0 || slots_.empty())
        return nullptr;
    const std::pair<uint32_t, T*>& slot = slots_[slotOf(id)];
    return slot.first == id ? slot.second : nullptr;
}

template class NetIdTable<Elemental>;
template class NetIdTable<const NetElementalState>;
