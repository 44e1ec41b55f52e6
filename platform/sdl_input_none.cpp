// Window input where the build has no SDL2: no window, so no key ever comes
// from one; see sdl_input.h.
#include "platform/sdl_input.h"

#ifndef DREKO_HAVE_SDL2
namespace plt {

int SdlScancodeToKeyCode(int) { return 0; }
void SdlInstallInputSource() {}
bool SdlQuitRequested() { return false; }

}  // namespace plt
#endif
