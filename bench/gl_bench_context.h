#pragma once

namespace tq::bench {

// Makes an OpenGL 4.5 core context current on the calling thread, drawing into a small pbuffer of
// the X display named by DISPLAY, for the rest of the program. False (and a line on standard
// error) when there is no display or the driver refuses; the GL benchmarks then skip.
bool makeGlContextCurrent();

} // namespace tq::bench
