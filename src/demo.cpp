/*
 * Records the input of each player tick by tick into a demo file and later feeds the same records
 * through the input FIFO, so that the game runs the level again. While recording, Write gathers
 * records in a buffer, FlushBuffer sends them to the writer, and Finish goes back to put the final
 * count into the header. For playback, SetupPlayback checks and loads a whole file, and
 * PlaybackTick starts the level at position 0 and then uses one record per listed player for each
 * tick. Playback replaces global state such as the connection list and settings, so it must end
 * through Finish or StopPlayback, which restore it.
 */
#include "src/demo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dosfs.h"
#include "platform/file.h"
#include "src/dreko.h"
#include "src/db.h"
#include "src/fire.h"
#include "src/gametick.h"
#include "src/levels.h"
#include "src/lib/bytes.h"
#include "src/lib/error.h"
#include "src/lib/key.h"
#include "src/lib/shown.h"
#include "src/menu.h"
#include "src/messages.h"
#include "src/network.h"
#include "src/player.h"
#include "src/runcontrol.h"
#include "src/screen.h"
#include "src/shell.h"
#include "src/view.h"

static constexpr char kSourceName[] = "src\\demo";

int32_t gReleaseNumber = 3;
CDemo gDemo;

namespace {

constexpr int kKeyEsc = 0x01;
constexpr int kKeyF12 = 0x58;
constexpr int32_t kSettingsAt = 38;
// The settings' save byte count, which nothing reads and a demo has no use
// for, holds the moves per packet of the recording.
constexpr int32_t kMovesAt = kSettingsAt + 336;

// Walks the live connection list, which shrinks when a player leaves. The list in the demo header
// stays as it was at the start, so comparing the two tells who has gone.
bool Connected(int p) {
  for (int q = gConnectFirst; q >= 0; q = gConnectNext[q])
    if (q == p) return true;
  return false;
}

// The texts of the settings image: offset and width.
constexpr int kSettingsTexts[][2] = {{10, 144}, {154, 144}, {302, 16}, {318, 16}};

}  // namespace

// Fields are packed little-endian at fixed offsets without padding: the eight links take bytes 22
// to 37, so the settings image begins at 38. The moves per packet must be stored after
// GameSettingsWrite, since they lie inside that image at 38 + 336 = 374.
void DemoHeaderWrite(const DemoFileHeader& h, uint8_t out[kDemoHeaderSize]) {
  std::memcpy(out, h.magic, 4);
  PutLE16(out + 4, h.version);
  PutLE32(out + 6, uint32_t(h.release));
  PutLE32(out + 10, uint32_t(h.recordCount));
  PutLE32(out + 14, uint32_t(h.players));
  PutLE16(out + 18, uint16_t(h.myConnectIndex));
  PutLE16(out + 20, uint16_t(h.connectFirst));
  for (int i = 0; i < 8; i++) PutLE16(out + 22 + 2 * i, uint16_t(h.connectNext[i]));
  GameSettingsWrite(h.settings, out + kSettingsAt);
  PutLE32(out + kMovesAt, uint32_t(h.movesPerPacket));
}

// Decodes without judging, so values from a damaged file come through as they are. DemoHeaderValid
// has to accept the same bytes before the indices or the player count are used.
void DemoHeaderRead(DemoFileHeader* h, const uint8_t in[kDemoHeaderSize]) {
  std::memcpy(h->magic, in, 4);
  h->version = GetLE16(in + 4);
  h->release = GetLE32s(in + 6);
  h->recordCount = GetLE32s(in + 10);
  h->players = GetLE32s(in + 14);
  h->myConnectIndex = GetLE16s(in + 18);
  h->connectFirst = GetLE16s(in + 20);
  for (int i = 0; i < 8; i++) h->connectNext[i] = GetLE16s(in + 22 + 2 * i);
  GameSettingsRead(&h->settings, in + kSettingsAt);
  // A demo written before holds there 0, or the size of a saved game.
  int32_t moves = h->settings.saveByteCount;
  // A value outside 1..4 becomes 0, which StartFromHeader takes as "keep the program's own
  // number". For example 3 stays 3, while 5000 becomes 0. The borrowed settings field is then
  // cleared so that the number does not pass for a byte count.
  h->movesPerPacket = moves >= 1 && moves <= 4 ? moves : 0;
  h->settings.saveByteCount = 0;
}

// Later checks lean on earlier ones: the player count is known to be at least 1 before it divides
// the record count, and the own index is in range before it looks into the listed array. The
// caller's why buffer is written only on failure.
bool DemoHeaderValid(const uint8_t in[kDemoHeaderSize], char* why, size_t whySize) {
  auto fail = [&](const char* text) {
    std::snprintf(why, whySize, "%s", text);
    return false;
  };
  DemoFileHeader h;
  DemoHeaderRead(&h, in);
  static const uint8_t kMagic[4] = {'D', 'E', 'M', 0x1A};
  if (std::memcmp(h.magic, kMagic, 4) != 0) return fail("not a demo");
  if (h.release != gReleaseNumber) return fail("demo of another release");
  if (h.players < 1 || h.players > kMaxPlayers) return fail("bad player count");
  if (h.recordCount < 0 || h.recordCount % h.players != 0) return fail("bad record count");
  if (h.myConnectIndex < 0 || h.myConnectIndex >= kMaxPlayers) return fail("bad connection index");
  for (int16_t n : h.connectNext)
    if (n < -1 || n >= kMaxPlayers) return fail("bad connection list");
  bool listed[kMaxPlayers] = {};
  int count = 0;
  // Follows the chain with two stops against endless loops: a player met twice, and more links
  // than players. With 2 players, first 0 and links 0 to 1 to -1, it counts 2 and passes; a link
  // from 1 back to 0 fails at the second visit to 0. An empty chain fails afterwards, as its count
  // of 0 never equals the player count.
  for (int p = h.connectFirst; p != -1; p = h.connectNext[p]) {
    if (p < 0 || p >= kMaxPlayers || listed[p] || ++count > h.players) return fail("bad connection list");
    listed[p] = true;
  }
  if (count != h.players || !listed[h.myConnectIndex]) return fail("bad connection list");
  const uint8_t* s = in + kSettingsAt;
  // Each text must hold a zero byte within its own width, because otherwise reading it as a string
  // would run on into the fields behind it.
  for (const auto& t : kSettingsTexts)
    if (!std::memchr(s + t[0], 0, size_t(t[1]))) return fail("bad settings");
  if (h.settings.gameType > 3 || h.settings.difficulty > 4) return fail("bad settings");
  if (h.settings.episode < 0 || h.settings.episode >= kMaxEpisodes || h.settings.level < 0 ||
      h.settings.level >= kMaxLevels)
    return fail("bad settings");
  return true;
}

CDemo::CDemo() { gReleaseNumber = 3; }
CDemo::~CDemo() = default;

bool CDemo::Create(const char* name) {
  if (recording || playing) {
    ThrowError("CDemo::Create called during demo record/playback process.");
    return false;
  }
  char made[kDemoNameSize];
  if (!name) {
    // Tries DREKO000.DEM to DREKO007.DEM and takes the first that does not exist. These names are
    // 12 characters, which with the terminator exactly fill kDemoNameSize. When all eight exist,
    // nothing is recorded and no older demo is overwritten.
    for (int i = 0; i < kDefaultDemoNames && !name; i++) {
      std::snprintf(made, sizeof made, "DREKO0%02d.DEM", i);
      if (!plt::PathExists(made)) name = made;
    }
    if (!name) return false;
  }
  auto writer = std::make_unique<plt::AtomicWriter>();
  if (!writer->Open(name)) {
    ShownPrintf(stdout, "Cannot record the demo %s: %s\n", ShownName(name).c_str(), writer->error().c_str());
    return false;
  }
  // The members change only after the file has opened, so a failed Create leaves the recorder
  // idle. The counters must restart here, because Write sends the header when recordCount is 0.
  writer_ = std::move(writer);
  recording = true;
  recordCount = 0;
  written_ = 0;
  return true;
}

// Encodes from the start of buffer_, so it must be called when the buffer is full or for the
// remainder at the end. written_ grows only after a successful write, and recordCount - written_
// is therefore what is still waiting in memory.
bool CDemo::FlushBuffer(int32_t records) {
  if (records <= 0) return true;
  static uint8_t bytes[kDemoBufferRecords * kPlayerInputSize];
  for (int i = 0; i < records; i++) PlayerInputWrite(buffer_[i], bytes + i * kPlayerInputSize);
  if (!writer_->Write(bytes, size_t(records) * kPlayerInputSize)) {
    ShownPrintf(stdout, "Demo recording stopped: %s\n", writer_->error().c_str());
    return false;
  }
  written_ += records;
  return true;
}

// Takes one tick's inputs, indexed by player number. The first call also fixes the header,
// including the connection list that decides the record order for the rest of the demo; its record
// count is still 0 and is filled in by Finish.
void CDemo::Write(const PlayerInput* slot) {
  if (!recording || !writer_) return;
  dassert(slot != NULL);
  if (recordCount == 0) {
    header = DemoFileHeader();
    header.version = gProgramVersion;
    header.release = gReleaseNumber;
    header.players = gNetPlayers;
    header.myConnectIndex = myconnectindex;
    header.connectFirst = gConnectFirst;
    std::copy(std::begin(gConnectNext), std::end(gConnectNext), header.connectNext);
    header.settings = gGameSettings;
    header.movesPerPacket = std::max(gOptions.movesPerPacket, 1);
    uint8_t image[kDemoHeaderSize];
    DemoHeaderWrite(header, image);
    if (!writer_->Write(image, sizeof image)) {
      ShownPrintf(stdout, "Demo recording stopped: %s\n", writer_->error().c_str());
      writer_->Abort();
      writer_.reset();
      recording = false;
      return;
    }
  }
  // Every tick holds a record for each player of the header; one who left
  // holds the departure mark, so playback removes it before the same tick.
  for (int p = header.connectFirst; p >= 0; p = header.connectNext[p]) {
    PlayerInput departed;
    departed.flags = kDemoDeparted;
    // The record count is also the buffer position, modulo 1024. A full buffer may fall in the
    // middle of a tick: with 3 players, record 1024 is the first of tick 342, and the other two go
    // to the start of the next buffer.
    buffer_[recordCount % kDemoBufferRecords] = Connected(p) ? slot[p] : departed;
    recordCount++;
    if (recordCount % kDemoBufferRecords == 0 && !FlushBuffer(kDemoBufferRecords)) {
      // The file ends with the last whole buffer written.
      recordCount = written_;
      Finish();
      return;
    }
  }
}

// Serves both uses: it completes and commits a recording, or restores the game after playback.
// With neither active it only clears what is left, so calling it again does no harm.
void CDemo::Finish() {
  if (recording && writer_) {
    recording = false;
    bool ok = FlushBuffer(recordCount - written_);
    // Only whole ticks count.
    header.recordCount = written_ - written_ % std::max(header.players, 1);
    uint8_t image[kDemoHeaderSize];
    DemoHeaderWrite(header, image);
    if (written_ == 0 && recordCount == 0) {
      // Nothing was recorded: no header was written either.
      ok = writer_->Write(image, sizeof image);
    } else {
      // The first header went out before the count was known, so it is overwritten at offset 0.
      // Putting ok last lets the header be rewritten even when the final flush failed.
      ok = writer_->Seek(0) && writer_->Write(image, sizeof image) && ok;
    }
    if (!writer_->Commit()) ShownPrintf(stdout, "Demo not saved: %s\n", writer_->error().c_str());
    (void)ok;
  }
  writer_.reset();
  if (playing) RestoreState();
  recording = false;
  playing = false;
  data_.clear();
}

// Puts back the globals StartFromHeader saved and then clears the valid mark, so a second call
// cannot overwrite newer values with old ones. If no level was started, there is nothing to
// restore.
void CDemo::RestoreState() {
  if (!kept_.valid) return;
  gNetPlayers = kept_.netPlayers;
  myconnectindex = kept_.myConnectIndex;
  gConnectFirst = kept_.connectFirst;
  gConnectCount = kept_.connectCount;
  std::copy(std::begin(kept_.connectNext), std::end(kept_.connectNext), gConnectNext);
  gViewIndex = kept_.viewIndex;
  gViewedPlayer = kept_.viewedPlayer;
  // The game's own settings come back whole; a menu that starts a game
  // stops playback before it applies its choice.
  gGameSettings = kept_.settings;
  gOptions.skill = kept_.skill;
  gOptions.autoAim = kept_.autoAim;
  gOptions.movesPerPacket = kept_.movesPerPacket;
  kept_.valid = false;
}

// Any running recording or playback is ended first, which also brings back the game's own state.
// Nothing of the level starts here; that waits for the first PlaybackTick, which sees position_ at
// 0.
bool CDemo::SetupPlayback(const char* name) {
  if (recording) Finish();
  if (playing) Finish();
  if (name) {
    playbackNamed = true;
  } else {
    if (demoCount <= 0) return false;
    name = demoNames[demoIndex];
  }
  std::vector<uint8_t> data;
  if (!plt::ReadWholeFile(name, &data)) {
    ShownPrintf(stdout, "Cannot play the demo %s: it cannot be read\n", ShownName(name).c_str());
    return false;
  }
  char why[64];
  if (data.size() < size_t(kDemoHeaderSize)) {
    ShownPrintf(stdout, "Cannot play the demo %s: too short\n", ShownName(name).c_str());
    return false;
  }
  if (!DemoHeaderValid(data.data(), why, sizeof why)) {
    ShownPrintf(stdout, "Cannot play the demo %s: %s\n", ShownName(name).c_str(), why);
    return false;
  }
  DemoHeaderRead(&header, data.data());
  // Division drops a partial record at the end of the file, and the smaller of this and the
  // header's count is cut to whole ticks. A file with room for 100 records and 3 players gives 99,
  // or 33 ticks.
  int32_t inFile = int32_t(std::min<size_t>((data.size() - kDemoHeaderSize) / kPlayerInputSize, INT32_MAX));
  available_ = std::min(header.recordCount, inFile);
  available_ -= available_ % header.players;
  if (available_ == 0) {
    ShownPrintf(stdout, "Cannot play the demo %s: it holds no input\n", ShownName(name).c_str());
    return false;
  }
  data_ = std::move(data);
  name_ = name;
  playing = true;
  recordCount = 0;
  position_ = 0;
  return true;
}

void CDemo::ScanDemos() {
  demoCount = 0;
  demoIndex = 0;
  for (const plt::FoundFile& f : plt::FindFiles("DREKO*.DEM")) {
    if (demoCount >= kMaxDemos) break;
    // A longer name would be cut when copied into the list, and SetupPlayback would then look for
    // a different file.
    if (f.name.size() >= size_t(kDemoNameSize)) continue;
    int h = plt::FileOpen(f.path, plt::kFileRead);
    if (h < 0) continue;
    uint8_t image[kDemoHeaderSize];
    bool ok = plt::FileReadExact(h, image, sizeof image);
    plt::FileClose(h);
    char why[64];
    if (!ok || !DemoHeaderValid(image, why, sizeof why)) continue;
    // A demo whose map cannot be loaded would end the game when its turn came.
    DemoFileHeader read;
    DemoHeaderRead(&read, image);
    if (!dbMapFileUsable(read.settings.mapFile, why, sizeof why)) {
      ShownPrintf(stdout, "The demo %s is left out of the loop: %s\n", ShownName(f.name).c_str(), why);
      continue;
    }
    std::snprintf(demoNames[demoCount++], kDemoNameSize, "%s", f.name.c_str());
  }
}

// Wraps to the first entry after the last. When the chosen file can no longer be played, playing
// stays false and the playback loop ends.
void CDemo::NextDemo() {
  if (demoCount <= 0) return;
  if (++demoIndex >= demoCount) demoIndex = 0;
  SetupPlayback(nullptr);
  playbackNamed = false;
}

void CDemo::StopPlayback() {
  if (playing) RestoreState();
  playing = false;
}

// The episode and level were checked with the header (a user map's level
// lies past its episode's own, so the map file is what is played).
bool CDemo::LevelPlayable(char* why, size_t whySize) const {
  return dbMapFileUsable(header.settings.mapFile, why, whySize);
}

void CDemo::DropCurrent() {
  bool named = playbackNamed;
  Finish();
  if (named || demoCount <= 0) return;
  // The loop goes on without it.
  for (int i = demoIndex; i + 1 < demoCount; i++) std::memcpy(demoNames[i], demoNames[i + 1], kDemoNameSize);
  demoCount--;
  if (demoCount <= 0) return;
  if (demoIndex >= demoCount) demoIndex = 0;
  SetupPlayback(nullptr);
  playbackNamed = false;
}

void CDemo::StartFromHeader() {
  // A repeating demo comes here at each pass while the globals still hold the demo's values. The
  // valid mark keeps the first saved copy, which is the real game's state.
  if (!kept_.valid) {
    kept_.valid = true;
    kept_.netPlayers = gNetPlayers;
    kept_.myConnectIndex = myconnectindex;
    kept_.connectFirst = gConnectFirst;
    kept_.connectCount = gConnectCount;
    std::copy(std::begin(gConnectNext), std::end(gConnectNext), kept_.connectNext);
    kept_.viewIndex = gViewIndex;
    kept_.viewedPlayer = gViewedPlayer;
    kept_.settings = gGameSettings;
    kept_.skill = gOptions.skill;
    kept_.autoAim = gOptions.autoAim;
    kept_.movesPerPacket = gOptions.movesPerPacket;
  }
  viewSetWindowSize(gViewSize);
  viewPostMessage("");
  gNetPlayers = header.players;
  myconnectindex = header.myConnectIndex;
  gConnectFirst = header.connectFirst;
  std::copy(std::begin(header.connectNext), std::end(header.connectNext), gConnectNext);
  gConnectCount = int16_t(header.players);
  // The view is the recorder's, as it saw the game.
  gViewIndex = gViewedPlayer = header.myConnectIndex;
  gGameSettings = header.settings;
  gOptions.skill = gGameSettings.difficulty;
  if (header.movesPerPacket > 0) gOptions.movesPerPacket = header.movesPerPacket;
  for (int p = 0; p < kMaxPlayers; p++) playerClearForLevel(p, 0);
  // Cleared before the level begins, so that PlaybackTick can tell from it afterwards whether the
  // start succeeded.
  gGameStarted = 0;
  BeginLevel(&gGameSettings);
}

bool CDemo::PlaybackTick() {
  if (!playing) return false;
  if (position_ == 0) {
    char why[64];
    if (!LevelPlayable(why, sizeof why)) {
      ShownPrintf(stdout, "Cannot play the demo %s: %s\n", ShownName(name_).c_str(), why);
      DropCurrent();
      // The next demo of the loop, if any, runs this tick (at most kMaxDemos tries).
      return playing && PlaybackTick();
    }
    StartFromHeader();
  }
  if (!playing || !gGameStarted) {
    // The level of the demo could not start.
    Finish();
    return false;
  }
  bool leaves[kMaxPlayers] = {};
  // Goes by the header's list and not the live one, so a departed player's records are still
  // stepped over and the others stay aligned. The departure mark acts only while the player is
  // connected; its later marks change nothing.
  for (int p = header.connectFirst; p >= 0; p = header.connectNext[p]) {
    const uint8_t* record = data_.data() + kDemoHeaderSize + size_t(position_) * kPlayerInputSize;
    PlayerInput in;
    PlayerInputRead(&in, record);
    position_++;
    if (in.flags & kDemoDeparted) {
      leaves[p] = Connected(p);
      continue;
    }
    gFifoInput[gNetFifoHead[p] % kInputFifoSize][p] = in;
    gNetFifoHead[p]++;
  }
  // As in the game, a departure takes effect before the tick.
  for (int p = 0; p < kMaxPlayers; p++)
    if (leaves[p]) netPlayerLeave(p);
  recordCount = position_;
  RunGameTick();
  gInputActive = 0;
  // Tested after the tick because EndPass, called during it, moves position_ to the end. Going
  // back to 0 makes the next call start the level afresh.
  if (position_ >= available_) {
    // A single demo repeats; several go on to the next one.
    if (demoCount <= 1 || playbackNamed) {
      position_ = 0;
    } else {
      Finish();
      NextDemo();
      // Loading the next demo takes time; resetting the schedule keeps the loop from running a
      // burst of ticks to catch up.
      gNextInputTime = gGameClock.load();
    }
  }
  return true;
}

void CDemo::EndPass() {
  if (playing) position_ = available_;
}

void CDemo::Playback() {
  gInputActive = 0;
  if (!menuIsOpen()) {
    menuOpenMain();
    menuOpened = true;
  }
  gNextInputTime = gGameClock.load();
  gViewMode = 3;
  while (playing && !gQuitGame) {
    // The window's and the key script's events, and (virtual clock) 4 units.
    if (timerVirtual()) timerAdvance(3);
    timerIdlePoll();
    // Runs a tick for each 4 clock units that are due before drawing once. If the clock is 9 units
    // ahead, the differences 9, 5 and 1 give three ticks, and -3 ends the loop.
    while (playing && !gQuitGame && gGameClock.load() - gNextInputTime >= 0) {
      // No input is sampled, but scripted keys come at its pace.
      rcSampleSkipped();
      if (gInputMode == kInputMenu) {
        gGameMenuMgr.ProcessKeys();
      } else if (gInputMode == kInputMessage) {
        gPlayerMsg.ProcessKeys();
      } else if (gInputMode == kInputGame) {
        while (int key = keyReadTyped()) {
          if (key == kKeyEsc && !menuIsOpen()) {
            menuOpenMain();
            menuOpened = true;
          } else if (key == kKeyF12) {
            // Moves the view to the next connected player, going back to the head of the list
            // after the last. With links 0 to 1 to 2 to -1, viewing 2 leads to 0.
            gViewedPlayer = gConnectNext[gViewedPlayer] >= 0 ? gConnectNext[gViewedPlayer] : gConnectFirst;
          }
        }
      }
      gNextInputTime += 4;
      rcStopBeforeATickPastTheLimit();
      if (gQuitGame) break;
      if (!PlaybackTick()) break;
      rcAfterTick();
    }
    if (!playing || gQuitGame) break;
    viewDrawScreen();
    if (gInputMode == kInputMenu && menuIsOpen()) gGameMenuMgr.Draw();
    scrShowPage();
    rcAfterShowPage();
    fireUpdateIfDrawn();
  }
  Finish();
}
