#include "tools/rendezvous_server.h"

#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
    // The log is read while the service runs: each line goes out as it is written.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    return tq::tools::runRendezvous(argc, argv, std::cerr);
}
