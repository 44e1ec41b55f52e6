// The program's command line, as the DOS run time kept it in globals.
#pragma once

namespace plt {

void SetArgs(int argc, char** argv);
int ArgCount();
// Word i of the command line (0 is the program name); nullptr past the end.
const char* ArgValue(int i);

}  // namespace plt
