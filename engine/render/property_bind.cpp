/*
 * Carries a material's value to its shader's uniform: bind stores the uniform, or null, and each
 * apply writes the value there and marks it as not yet uploaded.
 */
#include "engine/render/property_bind.h"

#include "engine/render/gl_shader.h"

namespace tq {

bool PropertyBase::copyValue(const PropertyBase& other) {
    // Must come first, because copyValueOfSameType casts without checking.
    if (!acceptsUniformType(type(), other.type(), "Property", name_))
        return false;
    copyValueOfSameType(other);
    return true;
}

template <class T>
GLUniform* PropertyBind<T>::bind(GLShader& shader) {
    uniform_ = shader.uniformFor<T>(name(), value_);
    return uniform_;
}

template <class T>
void PropertyBind<T>::apply() {
    if (!uniform_)
        return;
    uniform_->setValue(value_);
    uniform_->setUploaded(false);
}

template <class T>
std::unique_ptr<PropertyBase> PropertyBind<T>::clone() const {
    return std::make_unique<PropertyBind<T>>(name(), value_);
}

#define TQ_INSTANTIATE_PROPERTY(T) template class PropertyBind<T>;
TQ_FOR_EACH_UNIFORM_TYPE(TQ_INSTANTIATE_PROPERTY)
#undef TQ_INSTANTIATE_PROPERTY

} // namespace tq
