#include "src/runcontrol.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/accel.h"
#include "platform/dosfs.h"
#include "platform/file.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/runctl.h"
#include "src/demo.h"
#include "src/dreko.h"
#include "src/gametick.h"
#include "src/lib/error.h"
#include "src/lib/key.h"
#include "src/lib/keyboard.h"
#include "src/lib/shown.h"
#include "src/network.h"
#include "src/shell.h"

static constexpr char kSourceName[] = "src\\dreko";

namespace {

std::vector<RcKeyEvent> gScript;
size_t gScriptNext = 0;
std::unique_ptr<plt::AtomicWriter> gHashLog;
int64_t gTicks = 0;
size_t gShotNext = 0;
// The player's number in the pictures' names once a network game of several
// players was seen (0: none), so that players in one folder write apart.
int gShotPlayer = 0;
bool gStarted = false;
uint32_t gNextSample = 0;  // the next sample of the run
bool gLevelStarted = false;  // the run's first level has started

// Typed codes of scripted presses, held back from the typed-key ring.  The
// menus take one typed key a pass and clear the rest, and a pass may take
// many samples (a slave's clock correction, a slow machine): so a scripted
// press reaches the ring only when it holds no unread key, and the others
// wait here, in order.  The press itself goes down at its sample: the
// input the samples take stays the script's.
std::deque<uint8_t> gHeldTyped;

bool TypedKeyUnread() { return gKeyRingRead.load() != gKeyRingWrite.load(); }

void DeliverEvent(const RcKeyEvent& e) {
  uint32_t write = gKeyRingWrite.load();
  bool hold = e.pressed && (!gHeldTyped.empty() || TypedKeyUnread());
  plt::KbdDeliverKey(e.code, e.pressed);
  if (!hold) return;
  plt::InterruptsOff off;
  for (uint32_t w = write; w != gKeyRingWrite.load(); w = (w + 1) % kKeyRingSize) gHeldTyped.push_back(gKeyRing[w]);
  gKeyRingWrite.store(write);
}

void DeliverScript(uint32_t sample) {
  if (!gHeldTyped.empty() && !TypedKeyUnread()) {
    keyPushTyped(gHeldTyped.front());
    gHeldTyped.pop_front();
  }
  while (gScriptNext < gScript.size() && gScript[gScriptNext].sample <= sample) DeliverEvent(gScript[gScriptNext++]);
}

}  // namespace

bool rcParseInputScript(const std::string& text, const std::string& name, std::vector<RcKeyEvent>* out,
                        std::string* error) {
  out->clear();
  std::istringstream lines(text);
  std::string line;
  int lineNo = 0;
  auto fail = [&](const std::string& what) {
    *error = name + " line " + std::to_string(lineNo) + ": " + what;
    return false;
  };
  while (std::getline(lines, line)) {
    lineNo++;
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    char* end = nullptr;
    long long sample = std::strtoll(word.c_str(), &end, 10);
    if (*end != '\0' || sample < 0 || sample > UINT32_MAX) return fail("expected a sample number, found \"" + word + "\"");
    bool any = false;
    while (words >> word) {
      any = true;
      char action = word[0] == '+' || word[0] == '-' ? word[0] : 0;
      std::string key = action ? word.substr(1) : word;
      uint8_t code = KB_StringToScanCode(key.c_str());
      if (code == 0) return fail("unknown key \"" + key + "\"");
      if (action != '-') out->push_back({uint32_t(sample), code, true});
      if (action == '-') out->push_back({uint32_t(sample), code, false});
      if (action == 0) out->push_back({uint32_t(sample + 1), code, false});
    }
    if (!any) return fail("no key after the sample number");
  }
  std::stable_sort(out->begin(), out->end(), [](const RcKeyEvent& a, const RcKeyEvent& b) { return a.sample < b.sample; });
  return true;
}

void rcStart() {
  if (gStarted) return;
  gStarted = true;
  std::string error;
  if (!plt::LoadRunControls(&error)) {
    ThrowError("%s", error.c_str());
    return;
  }
  const plt::RunControls& rc = plt::GetRunControls();
  if (!rc.inputScript.empty()) {
    std::string text;
    if (!plt::ReadTextFile(rc.inputScript, &text, &error) || !rcParseInputScript(text, rc.inputScript, &gScript, &error)) {
      ThrowError("DREKO_INPUT: %s", error.c_str());
      return;
    }
  }
  if (!rc.hashLog.empty()) {
    gHashLog = std::make_unique<plt::AtomicWriter>();
    if (!gHashLog->Open(rc.hashLog)) {
      ThrowError("DREKO_HASHLOG: %s: %s", rc.hashLog.c_str(), gHashLog->error().c_str());
      return;
    }
  }
}

bool rcHeadless() { return plt::GetRunControls().video == plt::VideoKind::None; }

int64_t rcTickCount() { return gTicks; }

int64_t rcTickLimit() { return plt::GetRunControls().stopTicks; }

void rcBeforeInputSample() { DeliverScript(gNextSample++); }

void rcLevelStarted() {
  // The first level's samples are numbered from its start, like its ticks;
  // later levels and loads go on counting.
  if (gLevelStarted) return;
  gLevelStarted = true;
  gNextSample = 0;
}

void rcSampleSkipped() { DeliverScript(gNextSample++); }

namespace {

// Every machine of a network game stops at the same tick; none leaves
// before all have run it, as they may still need its inputs.  A network
// demo played back has no other machines.
void StopHere() {
  if (gNetPlayers > 1 && !gDemo.playing) netStopBarrier();
  gQuitGame = 1;
}

}  // namespace

void rcAfterTick() {
  if (gHashLog) {
    char line[40];
    int n = std::snprintf(line, sizeof line, "%lld %08x\n", static_cast<long long>(gTicks), unsigned(gameStateHash()));
    if (!gHashLog->Write(line, size_t(n))) {
      ThrowError("DREKO_HASHLOG: %s", gHashLog->error().c_str());
      return;
    }
  }
  gTicks++;
  int64_t stop = plt::GetRunControls().stopTicks;
  if (stop < 0 || gTicks < stop) return;
  if (gTicks == stop)
    StopHere();
  else
    gQuitGame = 1;
}

bool rcRunsBeforeTheStop(uint32_t ahead) {
  int64_t stop = plt::GetRunControls().stopTicks;
  return stop < 0 || gTicks + int64_t(ahead) < stop;
}

void rcStopBeforeATickPastTheLimit() {
  if (gQuitGame || rcRunsBeforeTheStop(0)) return;
  // Only a limit of 0 gets here: every later one stops after its tick.
  // A network game's peers find this machine's input missing and its word
  // that it stopped, and stop with it.
  StopHere();
}

void rcStopWithAStoppedPeer() {
  if (gNetPlayers < 2 || gDemo.playing || gQuitGame || !netPeerStopped()) return;
  StopHere();
}

void rcAfterShowPage() {
  const plt::RunControls& rc = plt::GetRunControls();
  if (gShotPlayer == 0 && gNetPlayers > 1 && !gDemo.playing) gShotPlayer = myconnectindex + 1;
  // A listed tick is taken at the first frame shown after it has run; each
  // of several that ran before one frame gets that frame.
  if (gShotNext >= rc.shots.size() || rc.shots[gShotNext] >= gTicks) return;
  auto* soft = dynamic_cast<plt::SoftAccel*>(&plt::Accel());
  for (; gShotNext < rc.shots.size() && rc.shots[gShotNext] < gTicks; gShotNext++) {
    if (!soft || !soft->buffer(plt::kBufferFront)) continue;
    char name[40];
    if (gShotPlayer)
      std::snprintf(name, sizeof name, "tick%06lld.%d.png", static_cast<long long>(rc.shots[gShotNext]), gShotPlayer);
    else
      std::snprintf(name, sizeof name, "tick%06lld.png", static_cast<long long>(rc.shots[gShotNext]));
    std::string path = rc.shotDir + "/" + name;
    std::string error;
    if (!plt::WritePng565(path, soft->buffer(plt::kBufferFront), soft->width(), soft->height(), &error))
      ShownPrintf(stderr, "Screenshot %s not written: %s\n", ShownName(path).c_str(), error.c_str());
  }
}

void rcFinish() {
  if (gHashLog && !gHashLog->Commit()) ShownPrintf(stderr, "DREKO_HASHLOG: %s\n", gHashLog->error().c_str());
  gHashLog.reset();
}

void rcAbandon() {
  if (gHashLog) gHashLog->Abort();
  gHashLog.reset();
}

void rcResetState() {
  rcAbandon();
  gScript.clear();
  gScriptNext = 0;
  gTicks = 0;
  gShotNext = 0;
  gShotPlayer = 0;
  gStarted = false;
  gNextSample = 0;
  gLevelStarted = false;
  gHeldTyped.clear();
}
