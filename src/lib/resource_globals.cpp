#include "src/lib/resource.h"

// The three archive managers, empty until the program opens them.
Resource gSysRes;
Resource gSoundRes;
Resource gGuiRes;
