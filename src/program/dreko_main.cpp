// The game program: everything happens in the main module (src/dreko.cpp).
#include "platform/exit.h"
#include "src/dreko.h"

int main(int argc, char** argv) {
  plt::LineBufferOutput();
  // SIGTERM as Ctrl+C: a killed network player tells the others it left.
  plt::CatchInterrupts(true);
  return dreMain(argc, argv);
}
