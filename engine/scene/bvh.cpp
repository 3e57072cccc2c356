#include "engine/scene/bvh.h"

namespace tq {

#define TQ_MAKE_BVH(T) template class BVH<T>;
TQ_PARTITION_ELEMENTS(TQ_MAKE_BVH)

} // namespace tq
