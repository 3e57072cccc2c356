/*
 * Turns a kind's name, given directly or as the type attribute of an XML element, into a new
 * partition owned by the caller. Reading goes through creation, then lets the new partition
 * configure itself.
 */
#include "engine/scene/space_partition_factory.h"

#include "engine/scene/bsp.h"
#include "engine/scene/bsph.h"
#include "engine/scene/bvh.h"
#include "engine/scene/linear_space.h"
#include "engine/scene/quadtree.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace tq {

template <class T>
std::unique_ptr<SpacePartition<T>> createSpacePartition(std::string_view typeName) {
    std::string name(typeName);
    // tolower is undefined for negative values, which a plain char may hold, hence the unsigned
    // char parameter.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name == "bsp")
        return std::make_unique<BSP<T>>();
    if (name == "bsph")
        return std::make_unique<BSPH<T>>();
    if (name == "bvh")
        return std::make_unique<BVH<T>>();
    if (name == "linear")
        return std::make_unique<LinearSpace<T>>();
    if (name == "quadtree")
        return std::make_unique<Quadtree<T>>();
    return nullptr;
}

template <class T>
std::unique_ptr<SpacePartition<T>> readSpacePartition(const tinyxml2::XMLElement* element) {
    const char* type = element ? element->Attribute("type") : nullptr;
    // Checked before the conversion to string_view, which must not be built from a null pointer.
    if (!type)
        return nullptr;
    std::unique_ptr<SpacePartition<T>> partition = createSpacePartition<T>(type);
    if (partition)
        partition->readXml(element);
    return partition;
}

// The templates are defined in this source, so others can link only to the element types
// instantiated here.
#define TQ_MAKE_FACTORY(T)                                                                   \
    template std::unique_ptr<SpacePartition<T>> createSpacePartition<T>(std::string_view); \
    template std::unique_ptr<SpacePartition<T>> readSpacePartition<T>(const tinyxml2::XMLElement*);
TQ_PARTITION_ELEMENTS(TQ_MAKE_FACTORY)

} // namespace tq
