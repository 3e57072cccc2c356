/*
 * Passes the command line to runIconTool and returns its exit code.
 */
#include "tools/icon_art.h"

#include <iostream>

int main(int argc, char** argv) { return tq::tools::runIconTool(argc, argv, std::cerr); }
