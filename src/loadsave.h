// Saved games: the ten slots, the saved-games table, and saving and loading
// the running game through every module's SaveHandler (src/shell.h).
//
// Contract:
// - A saved game is the blocks of the linked handlers in SaveBlock order (the
//   order is the file format, docs/savegames.md): this module's main block
//   (header, settings, the engine's world, lists and extension records),
//   then the AI, messages, warps, mirrors, sequences, weapons, event queue,
//   triggers, players, actors, controls, levels, end-of-level, view and main
//   module blocks of the modules that are linked.
// - SaveGame writes the whole file to a temporary name and renames it into
//   place: a failed save leaves the slot's previous file as it was.
// - LoadGame takes the whole file or nothing.  The main block is checked
//   completely before anything changes (every count, index, list and link);
//   the modules' blocks are checked by their own loads; the file must end
//   where the last block does.  When any check or read fails, the file is
//   refused with a message naming the reason, and the game in memory is put
//   back as it was before the load (it was kept as a saved game in memory).
//   When the kept game does not read back (a world without a level may
//   not), the world is left empty with no level running.
// - After a load the game and frame clocks restart at 0; the logic clock,
//   the tick count and the game's random generator go on from the file, so
//   the loaded game runs on exactly as the saved one would have.
// - Neither is fatal: both return false after posting the message (the view
//   message and standard output); LoadSaveError() keeps its text.
// - The saved-games table and the captions are indexed by slot number: slot
//   n is the file "GAME00nn.SAV" (found without regard to case).
#pragma once

#include <cstdint>

#include "src/settings.h"

constexpr int kSaveSlots = 10;
constexpr int kSlotCaptionSize = 16;
constexpr int32_t kSaveRelease = 3;

// Per slot, the settings stored in its file (save title, slot, map).
extern GameSettings gSaveGameSettings[kSaveSlots];
// Per slot, what the save and load menus show: the save title, or "<Empty>".
extern char gSaveSlotCaption[kSaveSlots][kSlotCaptionSize];

// "GAME00%02d.SAV" of a slot 0..9.
void SaveSlotFileName(int slot, char out[16]);

// Saves the running game under the file name; false after a message.
bool SaveGame(const char* fileName);
// Replaces the running game with the saved one; false after a message, with
// the running game as it was.
bool LoadGame(const char* fileName);
// Why the last save or load failed; empty after a success.
const char* LoadSaveError();

// Start-up: the table and the captions from the slot files.  A file that
// cannot be read, is of another kind, version or release, or names a slot
// outside 0..9 leaves its slot "<Empty>".
void ScanSaveSlots();
// The caption of a slot from its table entry's save title.
void RefreshSlotCaption(int slot);

// The main block's size for the counts it stores: S sectors, W walls,
// sprite count N and the extension records stored.
int32_t SaveMainBlockSize(int32_t sectors, int32_t walls, int32_t spriteCount, int32_t xsprites, int32_t xwalls,
                          int32_t xsectors);
