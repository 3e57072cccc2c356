#pragma once

#include "engine/platform/thread_affinity.h"

// Where the front end's threads run, always within the processors the process started with. While
// the front end runs, the game thread keeps off processor 3 (the start-up loader's) and then 7,
// each only while other processors remain; the start-up loader runs on processor 3 alone when the
// process may use it; a match gives the game thread the whole start set back.
tq::ProcessorSet frontEndProcessors(const tq::ProcessorSet& start);
// Empty when processor 3 is not in the start set: the loader then keeps the processors it started
// with.
tq::ProcessorSet startupLoaderProcessors(const tq::ProcessorSet& start);
