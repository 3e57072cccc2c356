/*
 * Starts the game through WinMain and exits with its status.
 */
#include "game/app/process_entry.h"

int main() { return WinMain(nullptr, nullptr, "", 0); }
