// UDP ports on the loopback for tests that run network games.  A port
// handed out is held for this process until it ends: the tests running at
// the same time on the machine take each port through a lock of its own, so
// no two of them hand out the same one, and a port some other program holds
// is passed over.  Ports come from below the range the system hands out to
// sockets of its own choosing.
#pragma once

// count consecutive ports starting at the returned one, free when asked
// and held for this process; 0 when there are none.
int FreeUdpPortRun(int count);
