#pragma once

#include <limits>

// A modified number: value = (base + add) x mult, raised to min when not above it, then cut to
// max when not below it. Every setter recomputes the value.
template <class T>
struct StatBlock {
    T add = 0;
    T mult = 1;
    T base = 0;
    T value = 0;
    T min = 0;
    T max = std::numeric_limits<T>::max();

    void setAdd(T v) {
        add = v;
        recompute();
    }
    void setMult(T v) {
        mult = v;
        recompute();
    }
    void setBase(T v) {
        base = v;
        recompute();
    }
    void recompute() {
        value = (base + add) * mult;
        if (value <= min)
            value = min;
        if (value >= max)
            value = max;
    }
};
