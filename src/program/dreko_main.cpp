// The game program: everything happens in the main module (src/dreko.cpp).
#include "src/dreko.h"

int main(int argc, char** argv) { return dreMain(argc, argv); }
