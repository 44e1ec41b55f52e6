// UDP ports on the loopback that nothing holds right now, for tests that
// run network games; another process may still take one before the test
// binds it, so tests that use them say which port failed.
#pragma once

#include <vector>

// count distinct ports, each free when asked.
std::vector<int> FreeUdpPorts(int count);
// count consecutive ports starting at the returned one, all free when asked.
int FreeUdpPortRun(int count);
