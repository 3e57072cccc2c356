#pragma once

#include <ostream>

namespace tq {

// The animation tool, given its command-line words (the first being the program's name):
//   tq-animtool skeleton <description> <output file>
//   tq-animtool clip <description> <output file>
// Reads a text description (anim_text.h) and writes the binary SKEL or ANIM file, header
// included, so that the engine loads it. Mistakes go to the error stream. Returns the exit
// status: 0 when written, 1 when the description or a file fails, 2 for wrong usage.
int runAnimTool(int argc, const char* const* argv, std::ostream& errors);

} // namespace tq
