// Keys and mouse from an SDL2 window (built only when SDL2 is found, which
// defines DREKO_HAVE_SDL2).  The window's owner initialises SDL's video; this
// source only reads the events: keys become set-1 bytes through the keyboard
// controller, motion and buttons go to the mouse driver, focus changes to the
// window (which holds the pointer only while it has the focus).
#pragma once

namespace plt {

// Key code (1-108, see keyboard.h) for an SDL scancode; 0 for none.
int SdlScancodeToKeyCode(int scancode);
// Installs the window as a key source (KbdSetPollHook).
void SdlInstallInputSource();
// True once the window was asked to close.
bool SdlQuitRequested();

}  // namespace plt
