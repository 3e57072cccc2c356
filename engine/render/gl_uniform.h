#pragma once

#include "engine/render/uniform_type.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tq {

class PropertyBase;
template <class T>
class GLUniformTemplate;

// One uniform variable of a linked shader program (its shader owns it). It caches the last value
// given to it; the shader's use() sends that value to the program only while `uploaded` is
// false. The location is -1 when the program has no such active uniform: OpenGL then ignores
// the uploads.
class GLUniform {
public:
    GLUniform(std::string name, int32_t location) : name_(std::move(name)), location_(location) {}
    virtual ~GLUniform() = default;
    GLUniform(const GLUniform&) = delete;
    GLUniform& operator=(const GLUniform&) = delete;

    // Sends the cached value to the current program. Does not touch `uploaded`.
    virtual void upload() = 0;
    virtual bool isComposite() const = 0;
    // A new, unbound property of the same type with this uniform's name and declared value.
    virtual std::unique_ptr<PropertyBase> createPropertyBind() const = 0;
    virtual UniformType type() const = 0;

    // This uniform as one of type T; null, with a log line, when it holds another type.
    template <class T>
    GLUniformTemplate<T>* as() {
        if (!acceptsUniformType(type(), UniformTraits<T>::kType, "Uniform", name_))
            return nullptr;
        return static_cast<GLUniformTemplate<T>*>(this);
    }

    const std::string& name() const { return name_; }
    int32_t location() const { return location_; }
    bool uploaded() const { return uploaded_; }
    void setUploaded(bool uploaded) { uploaded_ = uploaded; }

private:
    std::string name_;
    int32_t location_;
    bool uploaded_ = false;
};

template <class T>
class GLUniformTemplate final : public GLUniform {
public:
    // The default value: zeros, or the identity for matrices.
    GLUniformTemplate(std::string name, int32_t location) : GLUniform(std::move(name), location) {}

    // Changes only the cache; callers clear `uploaded` so that the next use sends it.
    void setValue(const T& value) { value_ = value; }
    // The value the shader declares, which new properties start from. Set while the shader is
    // built and read-only afterwards, so loader tasks may make materials while the game thread
    // draws and changes the cache.
    void declare(const T& value) {
        declared_ = value;
        value_ = value;
    }
    const T& value() const { return value_; }

    void upload() override { uploadUniformValue(location(), value_); }
    bool isComposite() const override { return isCompositeUniform(UniformTraits<T>::kType); }
    std::unique_ptr<PropertyBase> createPropertyBind() const override;
    UniformType type() const override { return UniformTraits<T>::kType; }

private:
    T value_{};
    T declared_{};
};

#define TQ_EXTERN_UNIFORM(T) extern template class GLUniformTemplate<T>;
TQ_FOR_EACH_UNIFORM_TYPE(TQ_EXTERN_UNIFORM)
#undef TQ_EXTERN_UNIFORM

} // namespace tq
