/*
 * Passes the command line to runSoundGen, with error messages going to stderr.
 */
#include "tools/sound_generator.h"

#include <iostream>

int main(int argc, char** argv) { return tq::tools::runSoundGen(argc, argv, std::cerr); }
