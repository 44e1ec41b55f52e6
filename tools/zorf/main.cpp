#include <cstdio>
#include <exception>

#include "platform/file.h"
#include "src/lib/shown.h"
#include "tools/zorf/zorf.h"

int main(int argc, char** argv) {
  // A stop by a signal leaves no temporary archive or unpacked file behind.
  plt::RemoveTemporaryFilesOnExit();
  int code = 1;
  try {
    code = zorfMain(argc, argv);
  } catch (const std::exception& e) {
    gArchive.DiscardOutput();
    std::fflush(stdout);
    ShownPrintf(stderr, "zorf: %s\n", e.what());
    return 1;
  }
  std::fflush(stdout);
  return code;
}
