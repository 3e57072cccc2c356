#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tq::test {

// Builds the bytes of a binary body, value after value, in the host's (little-endian) order.
class BodyBytes {
public:
    template <class T>
        requires std::is_trivially_copyable_v<T>
    BodyBytes& put(const T& value) {
        bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
        return *this;
    }
    template <class T>
    BodyBytes& put(const std::vector<T>& values) {
        for (const T& value : values)
            put(value);
        return *this;
    }
    BodyBytes& raw(std::string_view bytes) {
        bytes_.append(bytes);
        return *this;
    }

    const std::string& bytes() const { return bytes_; }
    // The body behind a container header: the tag and a zero byte.
    std::string file(std::string_view tag) const { return std::string(tag) + '\0' + bytes_; }

private:
    std::string bytes_;
};

} // namespace tq::test
