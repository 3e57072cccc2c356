#include "engine/scene/bsph.h"

namespace tq {

#define TQ_MAKE_BSPH(T) template class BSPH<T>;
TQ_PARTITION_ELEMENTS(TQ_MAKE_BSPH)

} // namespace tq
