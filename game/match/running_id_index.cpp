#include "game/match/running_id_index.h"

#include "engine/core/assert.h"
#include "game/rules/elemental.h"

void RunningIdIndex::add(Elemental& unit) {
    const uint64_t id = unit.runningId;
    if (id >= slots_.size())
        slots_.resize(id + 1);
    Slot& slot = slots_[id];
    ++slot.holders;
    slot.unit = &unit;
    slot.settled = slot.holders == 1;
}

// A lone bearer stays the answer: the live one goes before a dead one only when there are two.
void RunningIdIndex::moveToDead(const Elemental& unit) {
    if (Slot* slot = slotOf(unit.runningId); slot && slot->holders > 1)
        slot->settled = false;
}

void RunningIdIndex::remove(const Elemental& unit) {
    Slot* slot = slotOf(unit.runningId);
    if (!slot)
        return;
    TQ_ASSERT(slot->holders > 1 || !slot->settled || slot->unit == &unit);
    --slot->holders;
    slot->unit = nullptr;
    slot->settled = slot->holders == 0;
}

RunningIdIndex::Slot* RunningIdIndex::slotOf(uint64_t id) {
    if (id >= slots_.size() || slots_[id].holders == 0)
        return nullptr;
    return &slots_[id];
}
