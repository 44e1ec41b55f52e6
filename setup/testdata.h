// The sound and music tests' own data, made by the program itself (integer
// arithmetic only, so the bytes are the same on every run and machine):
//
// - testvoc: a Creative Voice File of version 1.10: the 26-byte header, one
//   block of type 1 holding 12628 unsigned 8-bit mono samples at time
//   constant 165 (10989 Hz), and the terminator; 12661 bytes.  A two-note
//   chime.
// - theme: a standard MIDI file of format 1 with 11 tracks (tempo, then ten
//   instruments, the drums on channel 10) at 480 ticks per quarter note; a
//   sixteen-second tune that plays once, shown as "Dreko Theme Song".
#pragma once

#include <cstdint>
#include <vector>

extern const std::vector<uint8_t> testvoc;
extern const std::vector<uint8_t> theme;
constexpr char kThemeName[] = "Dreko Theme Song";
