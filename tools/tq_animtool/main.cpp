/*
 * Passes the command line to runAnimTool and returns its exit code.
 */
#include "tools/anim_tool.h"

#include <iostream>

int main(int argc, char** argv) { return tq::runAnimTool(argc, argv, std::cerr); }
