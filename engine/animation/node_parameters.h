#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tq {

// The float parameters of a blend node, by index: each read through a pointer that starts at
// the node's own value, may be pointed at a caller's float and back. Indices past N are refused.
template <size_t N>
class NodeParameters {
public:
    explicit NodeParameters(const std::array<float, N>& defaults) : values_(defaults) { unbindAll(); }
    NodeParameters(const NodeParameters&) = delete;
    NodeParameters& operator=(const NodeParameters&) = delete;

    // The value read now: the own one, or the bound float.
    float operator[](size_t index) const { return *pointers_[index]; }
    // The own value, which XML readers and set write.
    float& own(size_t index) { return values_[index]; }

    bool set(uint64_t index, float value) {
        if (index >= N)
            return false;
        values_[index] = value;
        return true;
    }
    // A null float is refused: the node would have nothing to read.
    bool bind(uint64_t index, const float* value) {
        if (index >= N || !value)
            return false;
        pointers_[index] = value;
        return true;
    }
    bool unbind(uint64_t index) {
        if (index >= N)
            return false;
        pointers_[index] = &values_[index];
        return true;
    }

private:
    void unbindAll() {
        for (size_t i = 0; i < N; ++i)
            pointers_[i] = &values_[i];
    }

    std::array<float, N> values_;
    std::array<const float*, N> pointers_{};
};

} // namespace tq
