// Test helpers for the world: a list-invariant checker, and the shared
// catcher for fatal errors whose handler returns.
#pragma once

#include <string>

#include "tests/support/error_catcher.h"

// Empty when every used sprite is in exactly one sector list and one status
// list that its sectnum and statnum name, every free sprite is on the free
// status list, and each head's prev names its tail; else what is wrong.
std::string CheckSpriteLists();
