/*
 * Turns on interrupt catching, then runs SetupMain for the exit status.
 */
#include "platform/exit.h"
#include "setup/setup.h"

int main(int argc, char** argv) {
  plt::CatchInterrupts();
  return SetupMain(argc, argv);
}
