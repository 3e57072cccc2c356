#pragma once

#include "engine/render/uniform_type.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tq {

// One member of a shader state's uniform block: a value at a byte offset, followed by the
// padding up to the next member's offset.
class ShaderStatePropertyBase {
public:
    virtual ~ShaderStatePropertyBase() = default;

    virtual size_t size() const = 0;
    // Size plus padding.
    virtual size_t stride() const = 0;
    virtual size_t offset() const = 0;
    virtual const void* data() const = 0;
    virtual void setPadding(size_t bytes) = 0;
    virtual UniformType type() const = 0;
};

// The bytes a member of the type takes in a std140 block: a matrix is an array of its rows (sent
// as the shader's columns), each row on 16 bytes; everything else as stored.
size_t std140Size(UniformType type);

template <class T>
class ShaderStatePropertyBind final : public ShaderStatePropertyBase {
public:
    ShaderStatePropertyBind(const T& value, size_t offset) : value_(value), offset_(offset) { encode(); }

    size_t size() const override { return std140Size(UniformTraits<T>::kType); }
    size_t stride() const override { return size() + padding_; }
    size_t offset() const override { return offset_; }
    const void* data() const override { return bytes_.data(); }
    void setPadding(size_t bytes) override { padding_ = bytes; }
    UniformType type() const override { return UniformTraits<T>::kType; }

    const T& value() const { return value_; }

private:
    void encode() {
        constexpr UniformType type = UniformTraits<T>::kType;
        if constexpr (type == UniformType::Mat2 || type == UniformType::Mat3) {
            constexpr size_t rows = type == UniformType::Mat2 ? 2 : 3;
            for (size_t r = 0; r < rows; ++r)
                std::memcpy(bytes_.data() + r * 16, &value_.m[r * rows], rows * sizeof(float));
        } else {
            std::memcpy(bytes_.data(), &value_, sizeof(T));
        }
    }

    T value_;
    size_t offset_;
    size_t padding_ = 0;
    std::array<unsigned char, 64> bytes_{};
};

// Where a member of the type starts in a std140 block: scalars on 4 bytes, two-component vectors
// on 8, the rest on 16.
size_t shaderStateAlignment(UniformType type);

} // namespace tq
