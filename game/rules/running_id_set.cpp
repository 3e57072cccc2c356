#include "game/rules/running_id_set.h"

bool RunningIdSet::insert(uint64_t id) {
    const uint64_t base = id - id % kWordBits;
    if (words_.empty()) {
        first_ = base;
    } else if (base < first_) {
        words_.insert(words_.begin(), (first_ - base) / kWordBits, 0);
        first_ = base;
    }
    const uint64_t word = (base - first_) / kWordBits;
    if (word >= words_.size())
        words_.resize(word + 1, 0);
    const uint64_t bit = uint64_t{1} << (id % kWordBits);
    if (words_[word] & bit)
        return false;
    words_[word] |= bit;
    ++count_;
    return true;
}

bool RunningIdSet::contains(uint64_t id) const {
    if (id < first_)
        return false;
    const uint64_t word = (id - first_) / kWordBits;
    return word < words_.size() && (words_[word] & (uint64_t{1} << (id % kWordBits))) != 0;
}

void RunningIdSet::clear() {
    words_.clear();
    count_ = 0;
}
