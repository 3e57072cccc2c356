/*
 * Derives both processor sets from the start set by clearing or picking bits; applying them is
 * left to the caller.
 */
#include "game/frontend/front_end_affinity.h"

namespace {

constexpr size_t kLoaderProcessor = 3;
constexpr size_t kLoaderTwin = 7;

} // namespace

tq::ProcessorSet frontEndProcessors(const tq::ProcessorSet& start) {
    tq::ProcessorSet kept = start;
    for (size_t processor : {kLoaderProcessor, kLoaderTwin}) {
        tq::ProcessorSet without = kept;
        without[processor] = false;
        // A start set of {3, 7} loses 3 but keeps 7, since clearing both would leave none.
        if (without.any())
            kept = without;
    }
    return kept;
}

tq::ProcessorSet startupLoaderProcessors(const tq::ProcessorSet& start) {
    if (!start[kLoaderProcessor])
        return start;
    tq::ProcessorSet loader;
    loader[kLoaderProcessor] = true;
    return loader;
}
