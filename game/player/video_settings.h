#pragma once

#include <cstdint>

// The display mode the game runs in and the renderer's quality choices.
struct VideoSettings {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t refresh = 0;
    bool windowed = false;
    // The sample count of the match view's render targets.
    uint32_t msaa = 8;
    // The low texture quality: textures load from their DDS files and render targets stay small.
    bool dds = false;
    bool vsync = true;
};
