/*
 * Reads the flat partition's flags and instantiates the template for the element types listed in
 * TQ_PARTITION_ELEMENTS, matching the header's extern declarations.
 */
#include "engine/scene/linear_space.h"

namespace tq {

template <class T>
bool LinearSpace<T>::readXml(const tinyxml2::XMLElement* group) {
    if (!group)
        return false;
    this->renderFlags = readRenderFlags(group);
    return true;
}

#define TQ_MAKE_LINEAR_SPACE(T) template class LinearSpace<T>;
TQ_PARTITION_ELEMENTS(TQ_MAKE_LINEAR_SPACE)

} // namespace tq
