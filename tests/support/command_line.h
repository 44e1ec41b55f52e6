// Sets the command line the code under test reads through platform/args.h.
#pragma once

#include <string>
#include <vector>

// The words become the command line (the first is the program name); they
// stay alive until the next call.
void SetCommandLine(std::vector<std::string> words);
