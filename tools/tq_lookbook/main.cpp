/*
 * Runs runLookBook on the built-in scenes and returns its exit code.
 */
#include "tools/lookbook/look_book_tool.h"

#include <iostream>

int main(int argc, char** argv) {
    return tq::lookbook::runLookBook(argc, argv, tq::lookbook::builtInScenes(), std::cout, std::cerr);
}
