// The shell services the game answers (src/shell.h's ShellServices): the
// input poll and the key routine go to the network layer and the controls,
// the palettes to the screen module, messages, interpolation, view sprites
// and the window to the view, the configuration to its module, the cut
// scenes to the credits module and the level titles to the menus.
//
// Contract: installed once at start-up, before anything below the game calls
// a shell service; messages are also written to standard output, the log of
// headless runs.
#pragma once

void servicesInstall();
