#include "tools/rendezvous_server.h"

#include <iostream>

int main(int argc, char** argv) { return tq::tools::runRendezvous(argc, argv, std::cerr); }
