/*
 * Passes the command line to runImageTool and returns its exit code.
 */
#include "tools/shape_image.h"

#include <iostream>

int main(int argc, char** argv) { return tq::tools::runImageTool(argc, argv, std::cerr); }
