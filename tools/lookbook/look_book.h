#pragma once

#include "tools/lookbook/picture.h"
#include "tools/lookbook/probe.h"
#include "tools/lookbook/scene.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tq::lookbook {

// The size of the pictures. The scenes are framed for 16:9; at another shape they show more or
// less of their world at the sides and their probes may not hold.
struct PictureSize {
    uint32_t width = 640;
    uint32_t height = 360;
};

// One scene brought to its moment.
struct Rendering {
    // Set up, run and drawn; otherwise `why` says what was missing.
    bool drawn = false;
    std::string why;
    Picture picture;
    std::vector<ProbeResult> probes;

    bool passed() const;
};

// Renders the scene at its moment with the calling thread's GL context current: a fresh stage
// (resources, job pool, driven clock, the scene's seed), the scene run frame by frame, its moment
// drawn into a picture of its own, then its probes checked. The same scene gives the same picture
// every time.
Rendering renderScene(const SceneEntry& entry, PictureSize size);

} // namespace tq::lookbook
