#pragma once

#include <cstdint>
#include <vector>

namespace tq {

// The places of a list of values in the order std::stable_sort with `<` puts them. Values that are
// all zero, positive or infinite are sorted as keys of their bits and places; a list with a
// negative value or a NaN is sorted by comparison. Kept for its buffers: allocates only while the
// lists it sorts grow.
class StableValueOrder {
public:
    const std::vector<uint32_t>& sort(const std::vector<float>& values);

private:
    std::vector<uint64_t> keys_;
    std::vector<uint64_t> scratch_;
    std::vector<uint32_t> places_;
};

} // namespace tq
