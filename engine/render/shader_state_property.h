#pragma once

#include "engine/render/uniform_type.h"

#include <cstddef>
#include <cstdint>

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

template <class T>
class ShaderStatePropertyBind final : public ShaderStatePropertyBase {
public:
    ShaderStatePropertyBind(const T& value, size_t offset) : value_(value), offset_(offset) {}

    size_t size() const override { return sizeof(T); }
    size_t stride() const override { return sizeof(T) + padding_; }
    size_t offset() const override { return offset_; }
    const void* data() const override { return &value_; }
    void setPadding(size_t bytes) override { padding_ = bytes; }
    UniformType type() const override { return UniformTraits<T>::kType; }

    const T& value() const { return value_; }

private:
    T value_;
    size_t offset_;
    size_t padding_ = 0;
};

// Where a member of the type starts: scalars on 4 bytes, vectors and matrices on 16.
size_t shaderStateAlignment(UniformType type);

} // namespace tq
