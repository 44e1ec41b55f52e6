// Throws an exception that nothing catches, as a program whose allocation
// failed would: the platform layer must end it with a message and code 1.
#include <new>

#include "src/lib/error.h"

int main(int argc, char**) {
  // Linked with the support library, as every program is.
  if (argc > 5) errResetState();
  throw std::bad_alloc();
}
