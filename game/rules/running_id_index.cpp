/*
 * Keeps, for the running ids in a sliding window, the unit a lookup should return. Joining and
 * leaving first change the holder records, then settle() picks the id's answer anew from them, so
 * a lookup only reads an array. holders_ and answers_ share one indexing, the id minus first_, and
 * must be grown and cut together. Their front is cut in batches as the oldest ids fall empty.
 */
#include "game/rules/running_id_index.h"

#include "engine/core/assert.h"
#include "game/rules/elemental.h"

#include <algorithm>

namespace {

// Fewer gone ids than this are kept rather than moved out.
constexpr uint64_t kLeastDropped = 64;

} // namespace

void RunningIdIndex::join(Elemental& unit, List list) {
    const uint64_t id = unit.runningId;
    reach(id);
    gone_ = std::min(gone_, id - first_);
    const Holder joined{.unit = &unit, .joined = ++joins_, .list = list};
    // A unit already recorded is moving between lists: its record is overwritten in place, and the
    // fresh join number puts it behind the earlier members of the new list.
    if (Holder* held = holderOf(unit))
        *held = joined;
    else if (!holder(id).unit)
        holder(id) = joined;
    else
        shared_.push_back({id, joined});
    settle(id);
}

void RunningIdIndex::leave(const Elemental& unit) {
    const uint64_t id = unit.runningId;
    if (id < first_ || id - first_ >= holders_.size())
        return;
    if (holder(id).unit == &unit) {
        const auto other = std::find_if(shared_.begin(), shared_.end(), [id](const Shared& s) { return s.id == id; });
        // Any waiting bearer may move up into the main slot, as settle() compares them all.
        holder(id) = other != shared_.end() ? other->holder : Holder{};
        if (other != shared_.end())
            shared_.erase(other);
    } else {
        std::erase_if(shared_, [&unit](const Shared& s) { return s.holder.unit == &unit; });
    }
    settle(id);
    dropGone(id);
}

void RunningIdIndex::reach(uint64_t id) {
    if (holders_.empty())
        first_ = id;
    if (id < first_) {
        // A unit held outside the lists since its id was let go comes back.
        const uint64_t added = first_ - id;
        holders_.insert(holders_.begin(), added, Holder{});
        answers_.insert(answers_.begin(), added, nullptr);
        first_ = id;
        gone_ += added;
    }
    if (id - first_ >= holders_.size()) {
        holders_.resize(id - first_ + 1);
        answers_.resize(id - first_ + 1, nullptr);
    }
}

// A shared id always has its first holder, so an id without one is borne by no unit.
void RunningIdIndex::dropGone(uint64_t left) {
    if (left - first_ != gone_)
        return;
    while (gone_ < holders_.size() && !holders_[gone_].unit)
        ++gone_;
    // Cutting shifts whatever remains, so it waits for at least 64 gone ids that make up half the
    // places: of 200 places, 64 gone ones stay and 100 go. With no bearer left, everything goes at
    // once.
    if (gone_ < holders_.size() && (gone_ < kLeastDropped || gone_ * 2 < holders_.size()))
        return;
    const auto dropped = static_cast<std::ptrdiff_t>(gone_);
    holders_.erase(holders_.begin(), holders_.begin() + dropped);
    answers_.erase(answers_.begin(), answers_.begin() + dropped);
    first_ += gone_;
    gone_ = 0;
}

RunningIdIndex::Holder* RunningIdIndex::holderOf(const Elemental& unit) {
    if (holder(unit.runningId).unit == &unit)
        return &holder(unit.runningId);
    for (Shared& s : shared_) {
        if (s.holder.unit == &unit)
            return &s.holder;
    }
    return nullptr;
}

void RunningIdIndex::settle(uint64_t id) {
    const Holder* best = holder(id).unit ? &holder(id) : nullptr;
    for (const Shared& s : shared_) {
        if (s.id == id && (!best || s.holder.before(*best)))
            best = &s.holder;
    }
    TQ_ASSERT(best || std::none_of(shared_.begin(), shared_.end(), [id](const Shared& s) { return s.id == id; }));
    answers_[id - first_] = best ? best->unit : nullptr;
}
