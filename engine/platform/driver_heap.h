#pragma once

namespace tq {

// Keeps memory the process frees on its heap instead of handing it back to the system at once.
// A software GL driver allocates and frees its frame's draw state (tens of kilobytes each time a
// draw changes its state) every frame; when the C library gives the top of the heap back after
// each frame, every frame faults those pages in again, which on a virtual machine makes a frame
// of a few hundred draws take tens of milliseconds instead of one. The library's own thresholds
// move with the sizes freed so far, which made the same frame fast in one run and slow in the
// next. Called once at the start of a process that draws, before its threads start.
void keepHeapForDriver();

} // namespace tq
