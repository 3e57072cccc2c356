/*
 * Defines createPropertyBind and instantiates the uniform template once for each listed type,
 * which the header's extern declarations rely on at link time.
 */
#include "engine/render/gl_uniform.h"

#include "engine/render/property_bind.h"

namespace tq {

template <class T>
std::unique_ptr<PropertyBase> GLUniformTemplate<T>::createPropertyBind() const {
    return std::make_unique<PropertyBind<T>>(name(), declared_);
}

#define TQ_INSTANTIATE_UNIFORM(T) template class GLUniformTemplate<T>;
TQ_FOR_EACH_UNIFORM_TYPE(TQ_INSTANTIATE_UNIFORM)
#undef TQ_INSTANTIATE_UNIFORM

} // namespace tq
