#pragma once

#include "engine/scene/space_partition.h"

namespace tq {

// The partition kind with the flat list alone: always small, nothing to build.
template <class T>
class LinearSpace : public SpacePartition<T> {
public:
    PartitionKind kind() const override { return PartitionKind::Linear; }
    bool isSmall() const override { return true; }
    void build() override {}
    // Takes the render flags of the element; needs no child. False without an element.
    bool readXml(const tinyxml2::XMLElement* group) override;
};

#define TQ_EXTERN_LINEAR_SPACE(T) extern template class LinearSpace<T>;
TQ_PARTITION_ELEMENTS(TQ_EXTERN_LINEAR_SPACE)
#undef TQ_EXTERN_LINEAR_SPACE

} // namespace tq
