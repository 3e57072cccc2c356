#pragma once

namespace tq {

// What the game's process ends with. A crash ends it by its signal instead (after the crash
// reports).
enum ExitStatus : int {
    kExitQuit = 0,
    // The system configuration could not be read, or the window or its contexts not made; the
    // user was told why.
    kExitStartUpFailed = 1,
    // The X server went away under the running game.
    kExitDisplayLost = 2,
};

} // namespace tq
