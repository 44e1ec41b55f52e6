// Running programs where the host cannot; see spawn.h.
#include "platform/spawn.h"

#ifndef DREKO_HAVE_SPAWN
namespace plt {

bool SpawnAndWait(const char*, std::string* error) {
  if (error) *error = "programs cannot be run here";
  return false;
}

}  // namespace plt
#endif
