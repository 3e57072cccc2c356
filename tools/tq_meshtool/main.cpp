/*
 * Passes the command line to runMeshTool and returns its exit code.
 */
#include "tools/mesh_tool.h"

#include <iostream>

int main(int argc, char** argv) { return tq::runMeshTool(argc, argv, std::cerr); }
