#include <cstdio>

#include "tools/zorf/zorf.h"

int main(int argc, char** argv) {
  int code = zorfMain(argc, argv);
  std::fflush(stdout);
  return code;
}
