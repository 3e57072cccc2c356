#include "game/rules/running_id_index.h"

#include "engine/core/assert.h"
#include "game/rules/elemental.h"

#include <algorithm>

void RunningIdIndex::join(Elemental& unit, List list) {
    const uint64_t id = unit.runningId;
    if (id >= holders_.size()) {
        holders_.resize(id + 1);
        answers_.resize(id + 1, nullptr);
    }
    const Holder joined{.unit = &unit, .joined = ++joins_, .list = list};
    if (Holder* held = holderOf(unit))
        *held = joined;
    else if (!holders_[id].unit)
        holders_[id] = joined;
    else
        shared_.push_back({id, joined});
    settle(id);
}

void RunningIdIndex::leave(const Elemental& unit) {
    const uint64_t id = unit.runningId;
    if (id >= holders_.size())
        return;
    if (holders_[id].unit == &unit) {
        const auto other = std::find_if(shared_.begin(), shared_.end(), [id](const Shared& s) { return s.id == id; });
        holders_[id] = other != shared_.end() ? other->holder : Holder{};
        if (other != shared_.end())
            shared_.erase(other);
    } else {
        std::erase_if(shared_, [&unit](const Shared& s) { return s.holder.unit == &unit; });
    }
    settle(id);
}

RunningIdIndex::Holder* RunningIdIndex::holderOf(const Elemental& unit) {
    if (holders_[unit.runningId].unit == &unit)
        return &holders_[unit.runningId];
    for (Shared& s : shared_) {
        if (s.holder.unit == &unit)
            return &s.holder;
    }
    return nullptr;
}

void RunningIdIndex::settle(uint64_t id) {
    const Holder* best = holders_[id].unit ? &holders_[id] : nullptr;
    for (const Shared& s : shared_) {
        if (s.id == id && (!best || s.holder.before(*best)))
            best = &s.holder;
    }
    TQ_ASSERT(best || std::none_of(shared_.begin(), shared_.end(), [id](const Shared& s) { return s.id == id; }));
    answers_[id] = best ? best->unit : nullptr;
}
