#pragma once

// The process entry of the game: installs the crash handler, sends standard output to
// "_debug.log" and empties "_driver.log" (both in the working directory), runs the main window
// until the game quits and tears everything down in order. The arguments are not interpreted.
// Returns 0 whether the run succeeded or not.
int WinMain(void* instance, void* previousInstance, const char* commandLine, int showCommand);
