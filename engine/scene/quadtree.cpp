#include "engine/scene/quadtree.h"

namespace tq {

#define TQ_MAKE_QUADTREE(T) template class Quadtree<T>;
TQ_PARTITION_ELEMENTS(TQ_MAKE_QUADTREE)

} // namespace tq
