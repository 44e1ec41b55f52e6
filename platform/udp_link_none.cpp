// The UDP link where the host has no network; see netdriver.h.
#include "platform/netdriver.h"

#ifndef DREKO_HAVE_UDP
namespace plt {

std::unique_ptr<DatagramLink> OpenUdpLink(const NetDescriptor&, std::string* error) {
  *error = "this host has no network";
  return nullptr;
}

}  // namespace plt
#endif
