#include "engine/scene/bsp.h"

namespace tq {

#define TQ_MAKE_BSP(T) template class BSP<T>;
TQ_PARTITION_ELEMENTS(TQ_MAKE_BSP)

} // namespace tq
