/*
 * Keeps the count and pointer given to SetArgs without copying, so the strings must outlive every
 * later use of ArgValue.
 */
#include "platform/args.h"

namespace plt {

namespace {
int gArgCount = 0;
char** gArgValues = nullptr;
}  // namespace

void SetArgs(int argc, char** argv) {
  gArgCount = argc;
  gArgValues = argv;
}

int ArgCount() { return gArgCount; }

const char* ArgValue(int i) {
  if (i < 0 || i >= gArgCount || !gArgValues) return nullptr;
  return gArgValues[i];
}

}  // namespace plt
