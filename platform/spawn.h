// Running another program and waiting for it, as the DOS run time's spawn
// did: the name is searched on the path, the program gets its own name as its
// only argument, no shell ever sees it, and it shares the terminal.
#pragma once

#include <string>

namespace plt {

// True once the program ran (whatever its exit code); false with the
// system's reason in *error when it could not be started.
bool SpawnAndWait(const char* program, std::string* error);

}  // namespace plt
