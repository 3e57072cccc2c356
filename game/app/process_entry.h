#pragma once

// The process entry of the game: installs the crash handler, sends standard output to
// "_debug.log" and empties "_driver.log" (both in the working directory), runs the main window
// until the game quits and tears everything down in order. The arguments are not interpreted.
// Returns the window's status: 0 when the game quit, kExitStartUpFailed (1) after a start-up
// failure it has shown (exit_status.h).
int WinMain(void* instance, void* previousInstance, const char* commandLine, int showCommand);
