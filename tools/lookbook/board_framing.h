#pragma once

#include "tools/lookbook/probe.h"

namespace tq::lookbook {

// The plain ground the board's scenes draw their pieces on.
inline constexpr Colour kBoardGround{52, 46, 44, 255};

// How a board scene frames the board: the centre and height of its camera, 16:9.
struct Framing {
    float x = 0;
    float y = 0;
    float high = 1;
};

// The picture's region around a board point, `halfX` and `halfY` units either way.
inline Region around(float x, float y, float halfX, float halfY, Framing framing) {
    const float wide = framing.high * 16 / 9;
    const float left = framing.x - wide / 2;
    const float top = framing.y + framing.high / 2;
    return {(x - halfX - left) / wide, (top - y - halfY) / framing.high, (x + halfX - left) / wide,
            (top - y + halfY) / framing.high};
}

} // namespace tq::lookbook
