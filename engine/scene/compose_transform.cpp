/*
 * Multiplies a base transform's matrix by one read from XML and stores the product in the target.
 */
#include "engine/scene/compose_transform.h"

#include "engine/core/read_transform.h"

namespace tq {

void composeTransform(Transform& target, const Transform& base, const tinyxml2::XMLElement* element) {
    Transform first(base);
    Transform second = readTransform(element);
    target.setMatrix(first.currentMatrix() * second.currentMatrix());
}

} // namespace tq
