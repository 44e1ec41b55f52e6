// The game program: everything happens in the main module (src/dreko.cpp).
#include "platform/exit.h"
#include "src/dreko.h"

int main(int argc, char** argv) {
  plt::LineBufferOutput();
  plt::CatchInterrupts();
  return dreMain(argc, argv);
}
