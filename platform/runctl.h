// Run controls: how a run of the game is driven from outside, read from the
// environment once (kept out of the game's own option table):
//   DREKO_VIDEO    window | none     (default: window when a display is named)
//   DREKO_CLOCK    real | virtual    (default: real)
//   DREKO_TICKS    stop after N logic ticks
//   DREKO_SHOTS    comma-separated ticks, each written as the first frame
//                  presented after it has run (the game names the files)
//   DREKO_SHOTDIR  folder for those PNG files (default: the current folder)
//   DREKO_INPUT    input script file, keyed by input sample number
//   DREKO_HASHLOG  file that gets "tick hash" (hex) per logic tick
//   DREKO_AUDIO_OUT  WAV file of the mix, for the sound layer
//   DREKO_AUDIO    none | device, checked only: the sound layer reads it
//                  (platform/audio_out.h)
//   DREKO_CDDIR    folder that stands for the audio CD (cdrom.h)
//   DREKO_NETFAULT faults the network driver injects (platform/netdriver.h)
//   DREKO_WINDOW_TILE  n/N: the window is the n-th of N on the display, set
//                  apart from the others (platform/window.h)
// Read from the host's environment (platform/host/runctl.cpp).  A bad value
// is an error with a message naming the variable; nothing is
// guessed.  With video none the window layer stays shut (DREKO_HEADLESS).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plt {

enum class VideoKind { Window, None };
enum class ClockKind { Real, Virtual };

struct RunControls {
  VideoKind video = VideoKind::Window;
  ClockKind clock = ClockKind::Real;
  int64_t stopTicks = -1;        // -1: run until quit
  std::vector<int64_t> shots;    // ascending, no repeats
  std::string shotDir = ".";
  std::string inputScript;       // empty: none
  std::string hashLog;           // empty: none
  std::string audioOut;          // empty: none
  std::string cdDir;             // empty: no CD drive
  std::string netFaults;         // empty: none; checked by ParseNetFaults
  int32_t windowTile = 0;        // n of windowTiles; 0: a lone window
  int32_t windowTiles = 0;
};

// Parses the variables through getenv-like lookup (tests pass their own).
using EnvLookup = const char* (*)(const char* name);
bool ParseRunControls(EnvLookup lookup, RunControls* out, std::string* error);

// The process's run controls, read on first use; false (with the error)
// when a variable is bad.
bool LoadRunControls(std::string* error);
const RunControls& GetRunControls();

// The whole file as text; false with a message when it cannot be read.
bool ReadTextFile(const std::string& path, std::string* text, std::string* error);

}  // namespace plt
