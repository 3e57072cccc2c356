#include "engine/scene/linear_space.h"

namespace tq {

#define TQ_MAKE_LINEAR_SPACE(T) template class LinearSpace<T>;
TQ_PARTITION_ELEMENTS(TQ_MAKE_LINEAR_SPACE)

} // namespace tq
