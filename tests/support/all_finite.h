#pragma once

#include <cmath>
#include <initializer_list>

namespace tq::test {

// True when every value is a finite number: what a reader must leave in its fields whatever it read.
inline bool allFinite(std::initializer_list<float> values) {
    for (float value : values) {
        if (!std::isfinite(value))
            return false;
    }
    return true;
}

} // namespace tq::test
