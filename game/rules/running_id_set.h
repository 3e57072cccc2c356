#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

// A set of units' running ids as bits over the span of the ids it holds. Running ids are handed
// out densely from 1, so the ids one effect meets lie close together and a membership test is a
// bit test. Game thread only.
class RunningIdSet {
public:
    RunningIdSet() = default;
    RunningIdSet(std::initializer_list<uint64_t> ids) {
        for (uint64_t id : ids)
            insert(id);
    }

    // True when the id was not in the set yet.
    bool insert(uint64_t id) {
        const uint64_t word = (id - first_) / kWordBits;
        if (word >= words_.size())
            return insertOutside(id);
        const uint64_t bit = uint64_t{1} << (id % kWordBits);
        if (words_[word] & bit)
            return false;
        words_[word] |= bit;
        ++count_;
        return true;
    }
    bool contains(uint64_t id) const {
        const size_t word = wordOf(id);
        return word < words_.size() && (words_[word] & (uint64_t{1} << (id % kWordBits))) != 0;
    }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    void clear();
    // Calls f(id) for each id held, from the lowest.
    template <class F>
    void forEach(F&& f) const {
        for (size_t w = 0; w < words_.size(); ++w) {
            for (uint64_t bits = words_[w]; bits != 0; bits &= bits - 1)
                f(first_ + w * kWordBits + static_cast<uint64_t>(std::countr_zero(bits)));
        }
    }
    // The same ids, wherever either span begins.
    bool operator==(const RunningIdSet& other) const;

private:
    static constexpr uint64_t kWordBits = 64;

    // The word holding the id's bit; words_.size() outside the words held. An id below first_
    // wraps round to a word far past them.
    size_t wordOf(uint64_t id) const {
        const uint64_t word = (id - first_) / kWordBits;
        return word < words_.size() ? static_cast<size_t>(word) : words_.size();
    }
    // Widens the span to the id's word and inserts it.
    bool insertOutside(uint64_t id);

    // Bit b of word w stands for the id first_ + 64 w + b; first_ is a multiple of 64.
    uint64_t first_ = 0;
    std::vector<uint64_t> words_;
    size_t count_ = 0;
};
