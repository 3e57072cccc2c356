#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A set of units' running ids as bits over the span of the ids it holds. Running ids are handed
// out densely from 1, so the ids one effect meets lie close together and a membership test is a
// bit test. Game thread only.
class RunningIdSet {
public:
    // True when the id was not in the set yet.
    bool insert(uint64_t id);
    bool contains(uint64_t id) const;
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    void clear();

private:
    static constexpr uint64_t kWordBits = 64;

    // Bit b of word w stands for the id first_ + 64 w + b; first_ is a multiple of 64.
    uint64_t first_ = 0;
    std::vector<uint64_t> words_;
    size_t count_ = 0;
};
