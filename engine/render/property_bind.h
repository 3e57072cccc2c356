#pragma once

#include "engine/core/name_id.h"
#include "engine/render/gl_uniform.h"

#include <memory>
#include <string>

namespace tq {

class GLShader;
template <class T>
class PropertyBind;

// One named value of a material (the material owns it). Once bound it points at the uniform of
// the same name in the material's shader, and apply() copies the value there. Values are moved
// only between a property and a uniform of the same type: a value of another type is refused
// with a log line.
class PropertyBase {
public:
    explicit PropertyBase(std::string name) : name_(std::move(name)), nameId_(hashString(name_)) {}
    virtual ~PropertyBase() = default;
    PropertyBase(const PropertyBase&) = delete;
    PropertyBase& operator=(const PropertyBase&) = delete;

    // Binds to the shader's uniform of this name, which the shader creates with this value when
    // it has none. When the shader holds the name with another type, the property stays
    // unbound. Returns the bound uniform or null.
    virtual GLUniform* bind(GLShader& shader) = 0;
    // Copies the value into the bound uniform and marks that uniform for upload; nothing while
    // unbound.
    virtual void apply() = 0;
    // A new, unbound property with the same name and value.
    virtual std::unique_ptr<PropertyBase> clone() const = 0;
    virtual GLUniform* uniform() const = 0;
    virtual UniformType type() const = 0;

    // This property as one of type T; null, with a log line, when it holds another type.
    template <class T>
    PropertyBind<T>* as() {
        if (!acceptsUniformType(type(), UniformTraits<T>::kType, "Property", name_))
            return nullptr;
        return static_cast<PropertyBind<T>*>(this);
    }
    // Takes the other property's value when it is of the same type (false, logged, otherwise).
    bool copyValue(const PropertyBase& other);

    const std::string& name() const { return name_; }
    NameId nameId() const { return nameId_; }

private:
    virtual void copyValueOfSameType(const PropertyBase& other) = 0;

    std::string name_;
    NameId nameId_;
};

template <class T>
class PropertyBind final : public PropertyBase {
public:
    PropertyBind(std::string name, const T& value) : PropertyBase(std::move(name)), value_(value) {}

    // Does not touch the uniform: the value reaches it at the next apply.
    void setValue(const T& value) { value_ = value; }
    const T& value() const { return value_; }

    GLUniform* bind(GLShader& shader) override;
    void apply() override;
    std::unique_ptr<PropertyBase> clone() const override;
    GLUniform* uniform() const override { return uniform_; }
    UniformType type() const override { return UniformTraits<T>::kType; }

private:
    void copyValueOfSameType(const PropertyBase& other) override {
        value_ = static_cast<const PropertyBind<T>&>(other).value_;
    }

    T value_;
    GLUniformTemplate<T>* uniform_ = nullptr;
};

#define TQ_EXTERN_PROPERTY(T) extern template class PropertyBind<T>;
TQ_FOR_EACH_UNIFORM_TYPE(TQ_EXTERN_PROPERTY)
#undef TQ_EXTERN_PROPERTY

} // namespace tq
