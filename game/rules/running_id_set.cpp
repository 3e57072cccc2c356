/*
 * Grows a bit set's words to take in an id, empties the set and compares two sets.
 */
#include "game/rules/running_id_set.h"

bool RunningIdSet::insertOutside(uint64_t id) {
    const uint64_t base = id - id % kWordBits;
    if (words_.empty()) {
        first_ = base;
    } else if (base < first_) {
        // With first_ at 128, id 70 has base 64, so one word goes in front.
        words_.insert(words_.begin(), (first_ - base) / kWordBits, 0);
        first_ = base;
    }
    const uint64_t word = (base - first_) / kWordBits;
    if (word >= words_.size())
        words_.resize(word + 1, 0);
    words_[word] |= uint64_t{1} << (id % kWordBits);
    ++count_;
    return true;
}

void RunningIdSet::clear() {
    words_.clear();
    count_ = 0;
}

bool RunningIdSet::operator==(const RunningIdSet& other) const {
    // With equal counts, finding each id in the other set proves equality.
    if (count_ != other.count_)
        return false;
    bool same = true;
    forEach([&](uint64_t id) { same = same && other.contains(id); });
    return same;
}
