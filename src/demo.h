// Demos: the recording of every connected player's input of one level, with
// the settings and the connection list at its start, and its playback
// through the input FIFO (the game is deterministic, so the same inputs give
// the same level).
//
// File "DREKO0nn.DEM" (nn 00..07) or any name: a 411-byte header, then per
// game tick one 22-byte PlayerInput per player of the header's connection
// list, in list order; a player who left the network game has, from the
// tick before which it left, records with only the flag kDemoDeparted.
//
// Contract:
// - Recording writes through a temporary name that Finish renames into
//   place; the header's record count is what was written.  A failed write
//   stops the recording (the file keeps the records written before it).
// - Every tick RunGameTick runs while recording is in the demo, and playback
//   runs exactly those ticks (pauses come from the recorded inputs).
// - A header is taken only when its magic and release are right, 1..8
//   players, myconnectindex and every link in -1..7, the connection list a
//   chain of exactly that many distinct players, the count not negative and
//   the settings' texts terminated; the file may hold fewer records than the
//   count says (playback ends at the last whole tick there).
// - Playback puts the player count, the connection list and the settings of
//   the header in place, and views the recording player; Finish and
//   StopPlayback put back what was there.
// - A demo whose level cannot be started (episode or level outside the
//   tables, its map missing, foreign or damaged) is refused with a message
//   before its level starts: the loop goes on without it, a named one ends
//   playback.
// - A recording ends at a restart and at its player's quit: playback
//   neither restarts through the episode table nor leaves a game there; it
//   goes on as after the last record.  A network game's demo plays with no
//   barrier: its players are its records.
// - While recording, the ticks a single-player menu holds the world are
//   marked (kInputWorldHeld), and playback holds the world for them.
// - Without a header option for them, a demo's level runs with skill = the
//   settings' difficulty and auto-aim on, when recorded and when played.
// - The moves per packet of the recording (the tick draws its sync record
//   by them) are kept where the header's settings hold the save byte count;
//   playback runs with them.  A demo written before holds no such number
//   there and plays with the program's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/controls.h"
#include "src/settings.h"

namespace plt {
class AtomicWriter;
}

constexpr int32_t kDemoHeaderSize = 411;
constexpr int32_t kDemoBufferRecords = 1024;
constexpr int32_t kMaxDemos = 5;
constexpr int32_t kDemoNameSize = 13;
constexpr int32_t kDefaultDemoNames = 8;
// The record of a player who left the network game: no input carries a flag
// beyond the network encoding's byte.
constexpr uint32_t kDemoDeparted = 1u << 31;

extern int32_t gReleaseNumber;

struct DemoFileHeader {
  uint8_t magic[4] = {'D', 'E', 'M', 0x1A};
  uint16_t version = 0;
  int32_t release = 0;
  int32_t recordCount = 0;
  int32_t players = 0;
  int16_t myConnectIndex = 0;
  int16_t connectFirst = 0;
  int16_t connectNext[8] = {};
  GameSettings settings;  // its save byte count is not kept
  int32_t movesPerPacket = 0;  // 1..4; 0 for a demo written before
};

void DemoHeaderWrite(const DemoFileHeader& header, uint8_t out[kDemoHeaderSize]);
void DemoHeaderRead(DemoFileHeader* header, const uint8_t in[kDemoHeaderSize]);
// Whether a header read from a file may be played; why names the first fault.
bool DemoHeaderValid(const uint8_t in[kDemoHeaderSize], char* why, size_t whySize);

class CDemo {
 public:
  CDemo();
  ~CDemo();
  CDemo(const CDemo&) = delete;
  CDemo& operator=(const CDemo&) = delete;

  // Starts recording into the file (the first free default name without
  // one); false, recorder idle, when nothing could be opened.  Fatal while
  // recording or playing.
  bool Create(const char* name);
  // The 8 inputs of the slot a tick runs; nothing unless recording.
  void Write(const PlayerInput* slot);
  // Ends recording (the file is put in place) or playback.
  void Finish();
  // Sets up playback of the named file, or of the current list entry; false
  // after a message when it cannot be played.
  bool SetupPlayback(const char* name);
  // The list: up to 5 "DREKO*.DEM" files that may be played, in name order.
  void ScanDemos();
  void NextDemo();
  // The playback loop of the main function.
  void Playback();
  void StopPlayback();

  // One input time of the playback loop: at record 0 the level starts from
  // the header; each connected player's next record goes into its FIFO head
  // and one game tick runs.  False when playback has ended.
  bool PlaybackTick();
  // The recording ended at the tick being played (its player quit, or its
  // level restarted): playback goes on as after the last record.
  void EndPass();

  bool recording = false;
  bool playing = false;
  bool menuOpened = false;
  bool playbackNamed = false;  // a demo named on the command line plays alone
  int32_t recordCount = 0;     // records written, or the next one played
  DemoFileHeader header;
  char demoNames[kMaxDemos][kDemoNameSize] = {};
  int32_t demoIndex = 0;
  int32_t demoCount = 0;

 private:
  // The whole demo being played, and the whole records it holds.
  bool FlushBuffer(int32_t records);
  void RestoreState();
  void StartFromHeader();
  // Whether the header's level can be started; why says what is wrong.
  bool LevelPlayable(char* why, size_t whySize) const;
  // The demo that cannot be played leaves the list; the next one is set up.
  void DropCurrent();

  std::string name_;  // of the demo played

  std::unique_ptr<plt::AtomicWriter> writer_;
  PlayerInput buffer_[kDemoBufferRecords];
  int32_t written_ = 0;  // records on disk
  std::vector<uint8_t> data_;
  int32_t available_ = 0;
  int32_t position_ = 0;  // records used of the current pass
  struct Kept {
    bool valid = false;
    int32_t netPlayers;
    int16_t myConnectIndex, connectFirst, connectCount;
    int16_t connectNext[8];
    int32_t viewIndex, viewedPlayer;
    GameSettings settings;
    int32_t skill, autoAim, movesPerPacket;
  } kept_;
};
extern CDemo gDemo;
