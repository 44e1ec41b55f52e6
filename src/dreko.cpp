#include "src/dreko.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/args.h"
#include "platform/bios.h"
#include "platform/dosfs.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/runctl.h"
#include "platform/terminal.h"
#include "platform/textscreen.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "src/cdaudio.h"
#include "src/choke.h"
#include "src/commit.h"
#include "src/config.h"
#include "src/controls.h"
#include "src/credits.h"
#include "src/demo.h"
#include "src/endgame.h"
#include "src/engine/display.h"
#include "src/engine/draw2d.h"
#include "src/engine/glide.h"
#include "src/engine/render.h"
#include "src/engine/world.h"
#include "src/engine_hooks.h"
#include "src/fire.h"
#include "src/gamemenu.h"
#include "src/gametick.h"
#include "src/levels.h"
#include "src/lib/console.h"
#include "src/lib/control.h"
#include "src/lib/key.h"
#include "src/lib/keyboard.h"
#include "src/lib/misc.h"
#include "src/lib/qheap.h"
#include "src/lib/resource.h"
#include "src/lib/shown.h"
#include "src/lib/task_man.h"
#include "src/lib/trig.h"
#include "src/loadsave.h"
#ifdef DREKO_HAVE_SDL2
#include "platform/sdl_input.h"
#endif
#include "src/menu.h"
#include "src/messages.h"
#include "src/network.h"
#include "src/player.h"
#include "src/runcontrol.h"
#include "src/screen.h"
#include "src/services.h"
#include "src/settings.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/sound.h"
#include "src/tendreko.h"
#include "src/tile.h"
#include "src/triggers.h"
#include "src/view.h"
#include "src/weapon.h"
#include "src/weather.h"

static constexpr char kSourceName[] = "src\\dreko";

uint8_t gQuitGame = 0;
uint8_t gRestartGame = 0;
uint8_t gQuitRequest = 0;
uint8_t gPaused = 0;
uint8_t gInputMode = kInputGame;
uint8_t gInputActive = 0;
int32_t gSavedVideoMode = 3;
ErrorHandler gOldErrorHandler = nullptr;
int32_t gViewIndex = 0;
const char* gExitCommand = nullptr;
const char* gHeatCommand = nullptr;
uint8_t gLaunchedTen = 0;
uint8_t gLaunchedHeat = 0;
uint8_t gMasterQuit = 0;
const char kInterruptedLine[] = "Interrupted (Ctrl+C)";
const char kTerminatedLine[] = "Terminated (SIGTERM)";
const char kToldLine[] = "The other players were told that this player leaves.";

const uint16_t gProgramVersion = kProgramVersion;

namespace {

constexpr int32_t kFreeMemoryReserve = 0x20000;
constexpr int64_t kMemoryOverhead = 0x466000;
constexpr int64_t kLowMemory = 0xE6F000;
constexpr int kWantedFileHandles = 40;
constexpr int32_t kBackgroundTile = 2046;
constexpr int32_t kChokeQav = 518;
constexpr int32_t kUnitsPerTick = 4;
constexpr int32_t kVirtualNetLead = 4;

std::vector<std::string> gCalls;
// The resource heap lives as long as the process.
QHeap* gHeap = nullptr;
bool gWindows = false;  // the Windows check of start-up; never true here

void Call(const char* name) { gCalls.push_back(name); }

// ---- Timer clients ---------------------------------------------------------

struct TimerClient {
  void (*routine)();
  TimerTask* task;
};
TimerClient gTimerClients[kMaxTimerClients];
int gTimerClientCount = 0;
bool gTimerStarted = false;

void TimerTrampoline(TimerTask* task) { static_cast<TimerClient*>(task->data)->routine(); }

void TimerStopAtExit() { timerStop(); }

// ---- Events and waits ------------------------------------------------------

// Keyboard sources, the window's events and the text screen.  A closed
// window is the menu's quit: in a network game the player leaves and the
// others are told, otherwise the program ends.
void PumpAll(int waitMs) {
  plt::PumpEvents(waitMs);
  if (!WindowCloseAsked()) return;
  if (gGameSettings.gameType == 0 || gConnectCount == 1)
    gQuitGame = 1;
  else
    gQuitRequest = 1;
}

// Names of DREKO_KEYS are the keyboard module's.  Its keys wait for the main
// loop (or a key wait, the end screen, which stops input, or a demo played
// under the menu), so start-up's clearing of the keys drops none, and for
// the last one to be read: the menus take one typed key a pass.
int KeyNameOf(const char* name) { return KB_StringToScanCode(name); }
bool gWaitingForKey = false;
bool ScriptKeyWanted() {
  return (gInputActive != 0 || gWaitingForKey || gEndGameMgr.active || gDemo.playing) &&
         gKeyRingRead.load() == gKeyRingWrite.load();
}

void EchoLine(const char* line) {
  ShownPrintf(stdout, "%s\n", line);
  std::fflush(stdout);
}

void RestoreVideoMode() {
  plt::DosRegs r;
  r.ax = uint16_t(gSavedVideoMode & 0xFF);
  plt::Int10(r);
}

// Window closed and text screen back; the terminal follows at exit.
void RestoreMachine() {
  glideShutdown();
  plt::Window::Get().Close();
  RestoreVideoMode();
  plt::KbdStopTerminal();
}

// The machine put back at a failure's or an interrupt's end.
void PutBackAfterFailure() {
  Call("sndShutdown");
  sndShutdown();
  Call("timerStop");
  timerStop();
  Call("ctrlTerm");
  ctrlTerm();
  Call("tileCloseArt");
  tileCloseArt();
  Call("RestoreVideoMode");
  RestoreMachine();
  rcAbandon();
  std::fflush(stdout);
}

// Set once a failure's or an interrupt's end has begun to tell the others:
// an end inside it (a fatal error whose handler then exits, a failure
// while it waits) tells nobody twice.
bool gTelling = false;

// The others learn why before they learn that this machine is gone; the
// line says so for whoever runs the players (dreko-net), once the abort
// is out to a player still in the game.  The players the game counts are
// no proof: a network game's demo played back alone counts its recorder's.
void TellTheOthers(const char* why) {
  if (gTelling) return;
  gTelling = true;
  Call("commitLeave");
  netSendMessage(myconnectindex, why);
  if (commitLeave() > 0) std::printf("%s\n", kToldLine);
  netFlushAfterFailure();
}

// A failure's end, and an interrupt's once this hook is in: the others are
// told, then the machine is put back.
void LeaveAfterFailure(const char* why) {
  TellTheOthers(why);
  PutBackAfterFailure();
}

void FatalShutdownHook(const ErrorInfo& info) {
  Call("FatalShutdownHook");
  LeaveAfterFailure(info.text);
  if (gOldErrorHandler) gOldErrorHandler(info);
}

// Any other failing end (an exception that nothing caught, an assertion, a
// support module's error) tells the others too, or they would wait for
// this machine for ever.  Only that: what else might be put back may be
// what failed, and the exit handlers or the end of the process see to it.
void FailingEndHook(const char* why) { TellTheOthers(why && *why ? why : "Fatal error"); }

// Ctrl+C, where the terminal is the game's input or SIGINT came, and
// SIGTERM: the game ends at once, as a failure does, telling the others; a
// killed peer that fell silent would keep them waiting for ever.  The line
// comes first, with the terminal back: the others' answers may take
// seconds on a poor link.  Within a failure's end it stops the wait for
// the others' answers; a fatal error's message is printed all the same
// (any other failure printed its own before it told them), then why the
// game did not wait.  Either way the game then ends by the signal, as any
// program Ctrl+C or kill stopped.
void OnInterrupt() {
  const char* why =
      plt::InterruptNoted() == plt::InterruptKind::Terminate ? kTerminatedLine : kInterruptedLine;
  bool raised = errGetRaised();
  bool leaving = !raised && !gTelling && errGetHandler() == FatalShutdownHook;
  if (raised) PutBackAfterFailure();
  plt::RunRestoreHooks();
  if (raised) std::fputs(errGetMessage(), stdout);
  std::printf("%s\n", why);
  std::fflush(stdout);
  if (leaving) LeaveAfterFailure(why);
}

// ---- Start-up pieces -------------------------------------------------------

void ShowBanner() {
  char text[96];
  std::snprintf(text, sizeof text, "DREKO RELEASE %s [%s] [%s] -- 3DFX Voodoo BETA", VersionText(), "Mar 18 1998",
                "12:11:08");
  conFieldCenter(0, 0, gConColumns - 1, text, 0x4E);
  std::printf(plt::TermOutputIsTerminal() ? "\x1b[1;33;41m%s\x1b[0m\n" : "%s\n", text);
  conFieldCenter(gConRows - 1, 0, gConColumns - 1, "Dreko for Linux -- software accelerator", 0x4E);
  conSetWindow(1, 0, gConRows - 3, gConColumns);
  conPrintf("%s", "");
}

void MemoryReport(int64_t heapSize) {
  int64_t used = heapSize + kMemoryOverhead;
  int64_t physical = PhysicalMemorySize();
  if (used > physical) used = physical - kFreeMemoryReserve;
  conPrintf("%ld MB Memory Used", long(used >> 20));
  if (used < kLowMemory) {
    conPrintf("%s", "");
    conPrintf("LOW MEMORY WARNING: Dreko requires %dmb of free memory", 14);
    conPrintf("You may experience problems when running Dreko with low memory");
    if (gWindows) conPrintf("Since you are in Windows, try restarting in MS-DOS mode");
    conPrintf("%s", "");
    conPrintf("Press a key to enter Dreko...");
    WaitForTypedKey();
  }
}

void AlphaNotice() {
  conPrintf("%s", "");
  conPrintf("This 3DFX version of Dreko is  >>>> ALPHA <<<<");
  conPrintf("Please report problems to the maintainers (see README.md).");
  conPrintf("%s", "");
  conPrintf("Press a key to enter Dreko...");
  WaitForTypedKey();
}

void Warn8250() {
  static const char* const kLines[] = {
      "WARNING: 8250 UART detected.",
      "Music is being disabled and lower quality sound is being set.  We apologize",
      "for this, but it is necessary to maintain high frame rates while trying to",
      "play the game on an 8250.  We suggest upgrading to a 16550 or better UART",
      "for maximum performance.  Press any key to continue.",
  };
  std::string rule(75, '=');
  conPrintf("%s", rule.c_str());
  for (const char* line : kLines) conPrintf("%s", line);
  conPrintf("%s", rule.c_str());
  netProcessPackets();
  WaitForTypedKey();
}

// The heap is one int32-sized arena; with next to no free memory it still
// asks for a little and QHeap lowers the request until it gets a block.
int64_t HeapSize(int64_t freeMemory, int64_t limit) {
  int64_t size = freeMemory > limit ? limit : freeMemory - kFreeMemoryReserve;
  return std::clamp<int64_t>(size, kFreeMemoryReserve, 0x7FFFF000);
}

void SetVideo() {
  Call("scrSetGameMode");
  scrSetGameMode(ScreenMode, ScreenWidth, ScreenHeight);
  // The configured level may lie beyond the tables the archive holds.
  scrSetGamma(scrClampGamma(gGamma));
  viewSetWindowSize(gViewSize);
}

// ---- The main loop ---------------------------------------------------------

bool EveryPlayerHasInput() {
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p])
    if (gNetFifoHead[p] == gNetFifoTail) return false;
  return true;
}

// With the real clock a pass that found nothing due sleeps until the clock
// moves, so the loop does not hold a core for nothing.
void Pace(int32_t clockAtStart) {
  if (timerVirtual()) return;
  for (int i = 0; i < 20 && gGameClock.load() == clockAtStart; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The virtual clock of a network game moves a tick a pass only while this
// machine is not more than a few inputs ahead of the slowest player;
// otherwise the pass waits for the network and the clock moves as in any
// waiting loop, a unit a millisecond.  (A tick a pass regardless would race the inputs
// to the flow-control limit, as no real time ties the machines together;
// not moving at all would stop the transport's resend clock.)  True when the
// pass waited.
bool AdvanceClock() {
  if (timerVirtual() && gNetPlayers > 1 && gGameStarted &&
      netLeadOverPeers() >= kVirtualNetLead * std::max(gOptions.movesPerPacket, 1)) {
    netWaitAUnit();
    return true;
  }
  timerAdvance(kUnitsPerTick);
  return false;
}

// The player steers with the mouse only in a running level with no menu,
// message line or end screen up and no pause: the window holds the pointer
// for those frames alone.
bool ViewHasInput() { return gGameStarted && !gPaused && !gQuitGame && gInputMode == kInputGame; }

void MainLoopPass() {
  bool waited = AdvanceClock();
  int32_t clockAtStart = gGameClock.load();
  PumpAll(0);
  scrApplyPalette();
  if (gCDAvailable) CDPoll();
  if (gInputMode == kInputGame)
    ProcessKeys();
  else if (gInputMode == kInputMenu && menuIsOpen())
    gGameMenuMgr.ProcessKeys();
  if (gQuitGame) return;
  if (gCDAvailable) CDTick();
  if (!gGameStarted) {
    DrawBackground();
    netProcessPackets();
    if (gQuitRequest && !gQuitGame) netLeaveGame();
  } else {
    // One left alone still answers a leaver that waits for its packets.
    if (gNetPlayers > 1 || netPeersStillWaiting()) netProcessPackets();
    if (!gPaused)
      while (int32_t(gNetFifoHead[myconnectindex] - gPredictTail) > 0)
        viewUpdatePrediction(&gFifoInput[gPredictTail % kInputFifoSize][myconnectindex]);
    // No reserve is kept once this machine's input has reached the tick limit.
    uint32_t lag = gNetPlayers == 1 || !rcRunsBeforeTheStop(gNetFifoHead[myconnectindex] - gNetFifoTail)
                       ? 0
                       : uint32_t(gBufferJitter);
    // The input due at this pass's clock is sampled before the ticks, so a
    // tick runs on the pass whose clock made it due, not one pass later.
    netPollInput();
    rcStopBeforeATickPastTheLimit();
    bool ticked = false;
    for (;;) {
      netApplyDepartures();
      if (!(gNetFifoHead[myconnectindex] - gNetFifoTail > lag && !gStartNewGame && !gQuitGame &&
            EveryPlayerHasInput()))
        break;
      netPollInput();
      netForwardBeforeTick();
      // The statistics screen's ticks run the inputs sampled before the
      // level's end with the world standing still, as many as each machine
      // happens to hold: they count as none, so that every machine counts
      // the same ticks.
      bool counted = !gEndGameMgr.active;
      RunGameTick();
      if (counted) rcAfterTick();
      ticked = true;
    }
    rcStopWithAStoppedPeer();
    netWatchInputWaits();
    netTakeLostDepartures();
    // The statistics screen is a wait of its own: a quit asked there (the
    // window closed, a menu's quit) leaves from its barrier.
    if (gEndGameMgr.active && gQuitRequest && !gQuitGame && gNetPlayers > 1)
      EndGameGoOn();
    else
      netQuitIfStalled();
    if (gQuitRequest && gQuitGame) {
      fillview(0);
    } else {
      netCheckSync();
      // Headless, a pass that only waited for the network has nothing new
      // for anyone to see; drawing it would take a busy machine's processor
      // from the peers it waits for, a thousand frames a second.
      if (!waited || ticked || !rcHeadless()) viewDrawScreen();
    }
  }
  switch (gInputMode) {
    case kInputMenu:
      // A menu over the end screen: the screen under it, its samples too.
      if (gEndGameMgr.active) {
        SampleSkippedIfDue();
        EndGameDraw();
      }
      gGameMenuMgr.Draw();
      break;
    case kInputMessage:
      gPlayerMsg.ProcessKeys();
      gPlayerMsg.Draw();
      break;
    case kInputEndGame:
      SampleSkippedIfDue();
      EndGameProcessKeys();
      EndGameDraw();
      break;
    default: break;
  }
  plt::Window::Get().SetMouseCapture(ViewHasInput());
  scrShowPage();
  WriteHeldScreenshot();
  rcAfterShowPage();
  fireUpdateIfDrawn();
  if (gLaunchedHeat && gStartNewGame) {
    gStartNewGame = 0;
    gQuitGame = 1;
  }
  if (gStartNewGame) BeginLevel(&gGameSettings);
  Pace(clockAtStart);
}

void StartUp(int argc, char** argv) {
  plt::SetArgs(argc, argv);
  plt::SetInterruptHandler(OnInterrupt);
  gameConnectEngine();
  // In place of the static initialisers: the callback table and the
  // sequence clients, in their fixed order.
  worldRegisterClients();
  rcStart();
  plt::KbdSetKeyNameResolver(KeyNameOf);
  plt::KbdSetReadyCheck(ScriptKeyWanted);
  if (plt::GetRunControls().clock == plt::ClockKind::Virtual)
    plt::SetTimerMode(plt::TimerMode::Manual);
  servicesInstall();

  Call("DetectWindows");
  gWindows = false;
  Call("FileHandles");
  if (plt::MaxOpenFiles() < kWantedFileHandles) {
    ThrowError("Not enough file handles available.\nIncrease FILES=## value in CONFIG.SYS.");
    return;
  }
  gGameSettings = kDefaultGameSettings;
  Call("ParseOptions");
  ParseOptions();
  // A window that cannot open ends the game before any wait for a key;
  // played on, the game would run unseen.
  if (std::string why; !rcHeadless() && !plt::Window::Get().Start(&why)) {
    ThrowError("%s", why.c_str());
    return;
  }
  Call("levelOpenIni");
  levelOpenIni();
  if (!gOptions.setupFileNamed) {
    Call("ChooseSetupFile");
    ChooseSetupFile();
  }
  Call("ReadSetup");
  ReadSetup();
  if (gViewSize > 2) gViewSize = 2;
  Call("MakeCacheDirectory");
  plt::MakeDirectory("TX3DFX");
  // The configured mode is drawn at its own size and the window scales it;
  // one the adapter or the accelerator lacks falls back to 320 x 200.
  if (gOptions.playerNameGiven) {
    size_t n = Utf8Fitting(gOptions.playerName, sizeof PlayerName - 1);
    std::memcpy(PlayerName, gOptions.playerName, n);
    PlayerName[n] = '\0';
  }

  Call("QHeap");
  int64_t heapSize = HeapSize(FreeLinearSpace(), gOptions.heapLimit);
  gHeap = new QHeap(int32_t(heapSize));
  Resource::heap = gHeap;
  Call("glideStartup");
  glideStartup();
  Call("gSysRes.Open");
  std::string mapPattern = std::string(UserPath) + "*.map";
  const char* archive = gOptions.gameArchiveName.empty() ? "DREKO.RFF" : gOptions.gameArchiveName.c_str();
  gSysRes.Open(archive, mapPattern.c_str());
  // The manager would go on with the loose maps alone, but the palettes and
  // tables every start needs are in the archive only.
  if (gSysRes.openError) {
    ThrowError("Cannot open the game archive %s: %s", ShownName(archive).c_str(), std::strerror(gSysRes.openError));
    return;
  }
  Call("gGuiRes.Open");
  gGuiRes.Open("GUI.RFF", "*.*");

  plt::DosRegs r;
  r.setAh(0x0F);
  plt::Int10(r);
  gSavedVideoMode = r.al();
  Call("conInit");
  conInit(1);
  // The text screen is not shown on this platform; its lines go to the log.
  conSetEcho(EchoLine);
  // The window carries the mouse; headless there is none.
#ifdef DREKO_HAVE_SDL2
  if (!rcHeadless()) plt::MouseSetPresent(true);
#endif
  // Before the window opens, key waits read the terminal.
  if (!rcHeadless() && plt::TermInputIsTerminal()) plt::KbdStartTerminal();
  Call("keyHookInterrupt");
  keyHookInterrupt();
  ShowBanner();
  MemoryReport(heapSize);
  AlphaNotice();

  conPrintf("Initializing Vexel 3D engine");
  Call("scrLoadGamma");
  scrLoadGamma();
  conPrintf("Creating standard color lookups");
  Call("scrCreateStdColors");
  scrCreateStdColors();
  conPrintf("Loading tiles");
  Call("tileLoadArtSet");
  if (!gOptions.artName.empty()) {
    if (tileLoadArtSet(0, gOptions.artName.c_str()) <= 0) ThrowError("User specified ART files not found");
  } else if (tileLoadArtSet(0, nullptr) <= 0) {
    ThrowError("TILES###.ART files not found");
  }
  Call("playerModuleInit");
  playerModuleInit();
  conPrintf("Loading cosine table");
  Call("LoadCosineTable");
  LoadCosineTable(gSysRes);
  conPrintf("Initializing view subsystem");
  Call("viewInit");
  viewInit();
  conPrintf("Initializing dynamic fire");
  Call("fireStartup");
  fireStartup();
  conPrintf("Initializing weapon animations");
  Call("weaponLoadQavs");
  weaponLoadQavs();
  Call("errSetHandler");
  gOldErrorHandler = errSetHandler(FatalShutdownHook);
  plt::SetFailureHook(FailingEndHook);

  Call("ScanSaveSlots");
  ScanSaveSlots();
  Call("ScanDemos");
  gDemo.ScanDemos();
  conPrintf("There are %d demo(s) in the loop", int(gDemo.demoCount));
  // A demo named on the command line is already set up and stays the one.
  if (!gDemo.recording && gDemo.demoCount > 0 && gGameSettings.gameType == 0 && !gOptions.noDemo &&
      !gDemo.playbackNamed)
    gDemo.SetupPlayback(nullptr);
  conPrintf("Loading control setup");
  Call("ctrlInit");
  ctrlInit();
  conPrintf("Installing timer");
  Call("timerInstallClient");
  timerInstallClient(ClockTick, kClockRate);
  Call("timerStart");
  timerStart();

  Call("CDAudio");
  gMovieDrive = -1;
  if (!CDAllocBuffers() || !CDFindDrive() || gOptions.noCD || gGameSettings.gameType != 0) {
    conPrintf("CD-ROM drive not initialized.");
  } else {
    conPrintf("CD-ROM drive initialized.");
    CDReadDisc();
    if (CDHasAudio()) {
      conPrintf("Audio track(s) found.");
      gCDAvailable = 1;
      CDReadStatus();
      CDStoreStatus();
      CDPoll();
      CDSetVolume(255);
      CDLockDoor(1);
    } else {
      conPrintf("Audio track(s) not found.");
    }
  }
  if (gOptions.ten) {
    Call("tenDrekoInit");
    tenDrekoInit();
  } else if (gOptions.getOpt || gOptions.autoStart) {
    conPrintf("Initializing External Network Service");
    Call("ReadOnlineService");
    ReadOnlineService();
  }
  conPrintf("Initializing network users");
  Call("netInitUsers");
  netInitUsers();
  gViewIndex = myconnectindex;
  gFragTableRows = gConnectCount;
  gLocalPlayer = gViewedPlayer = myconnectindex;
  conPrintf("Initializing sound system");
  Call("sndStartup");
  sndStartup(gNetPlayers > 1, gOptions.soundArchiveName.c_str(), gOptions.uart8250);
  Call("sfxInit");
  sfxInit();
  if (MusicDevice != -1 && gOptions.uart8250 && gNetPlayers > 1) Warn8250();
  Call("ctrlClearKeys");
  ctrlClearKeys();
  Call("netSendProfile");
  netSendProfile(myconnectindex);
  conPrintf("Waiting for network players!");
  Call("netBarrier");
  netStartUpBarrier();
  if (ctrlJoystickNeedsCalibration()) {
    Call("CONTROL_CalibrateJoystick");
    CONTROL_CalibrateJoystick(ctrlCalibrationPrompt[0], ctrlCalibrationPrompt[1], ctrlCalibrationPrompt[2],
                              ctrlCalibrationPrompt[3], ctrlCalibrationPrompt[4]);
  }
  plt::KbdStopTerminal();
#ifdef DREKO_HAVE_SDL2
  if (!rcHeadless()) plt::SdlInstallInputSource();
#endif
  SetVideo();
  Call("WeatherField::Setup");
  gWeather.Setup(framebuffer, viewx1, viewy1, viewx2 - viewx1 + 1, viewy2 - viewy1 + 1, rowoffset, 0, 32, -1);
  Call("chokeLoad");
  chokeLoad(&gChoke, kChokeQav, chokeOnHit);
  Call("levelReadEpisodes");
  levelReadEpisodes();
  if (gOptions.userMap) {
    Call("levelReadUserMap");
    levelReadUserMap(gOptions.userMapName);
    gStartNewGame = 1;
  }
  // Settings a peer sent while this machine waited above can be checked now.
  netTakeHeldSettings();
  Call("SetupMenus");
  SetupMenus();
}

void ShutDown() {
  if (gNetPlayers > 1 || netPeersStillWaiting()) {
    Call("netSendKeepAlives");
    netSendKeepAlives();
  }
  Call("glideShutdown");
  glideShutdown();
  Call("RestoreVideoMode");
  RestoreVideoMode();
  Call("sndShutdown");
  sndShutdown();
  Call("timerStop");
  timerStop();
  Call("ctrlTerm");
  ctrlTerm();
  Call("tileCloseArt");
  tileCloseArt();
  Call("WriteSetup");
  WriteSetup();
  Call("menuFreePreviews");
  menuFreePreviews();
  if (gCDAvailable) {
    Call("CDStop");
    CDStop();
    CDFreeBuffers();
  }
  Call("errSetHandler");
  errSetHandler(gOldErrorHandler);
  plt::SetFailureHook(nullptr);
  // Only the online-service launchers set these, and none exists here; a
  // command is never taken from anywhere else.
  if (gExitCommand || gHeatCommand) std::printf("No follow-up program is run on this platform.\n");
  if (gMasterQuit && !gLaunchedTen && !gLaunchedHeat)
    std::printf("Dreko exited the network game because the master computer quit.\n");
  rcFinish();
  plt::Window::Get().Close();
}

}  // namespace

void DrawBackground() {
  fillview(0);
  drawtile2d(0xA00000, 0x640000, 0x10000, 0, kBackgroundTile, 0, 0, 0x4A, 0, 0, xdim - 1, ydim - 1);
}

// ---- Version, clock and timer clients --------------------------------------

const char* VersionText() {
  static char text[16];
  if (text[0] == '\0') std::snprintf(text, sizeof text, "%d.%02d", gProgramVersion >> 8, gProgramVersion & 0xFF);
  return text;
}

void ClockTick() {
  int32_t now = gGameClock.fetch_add(1) + 1;
  engineclock.store(now);
}

void timerInstallClient(void (*routine)(), int32_t rate) {
  if (gTimerClientCount >= kMaxTimerClients) return;
  TimerClient& c = gTimerClients[gTimerClientCount];
  c.routine = routine;
  c.task = TS_ScheduleTask(TimerTrampoline, rate, 1, &c);
  gTimerClientCount++;
}

void timerStart() {
  if (gTimerStarted) return;
  gTimerStarted = true;
  TS_Dispatch();
  movieSetTimerHooks();
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(TimerStopAtExit);
  }
}

void timerStop() {
  if (!gTimerStarted) return;
  for (int i = 0; i < gTimerClientCount; i++) TS_Terminate(gTimerClients[i].task);
  TS_Shutdown();
  gTimerClientCount = 0;
  gTimerStarted = false;
}

int timerClientCount() { return gTimerClientCount; }
bool timerStarted() { return gTimerStarted; }

bool WindowCloseAsked() {
  bool closed = plt::Window::Get().quitRequested();
#ifdef DREKO_HAVE_SDL2
  closed = closed || plt::SdlQuitRequested();
#endif
  return closed;
}

bool timerVirtual() { return plt::GetTimerMode() == plt::TimerMode::Manual; }

void timerAdvance(int32_t units) {
  if (!timerVirtual() || !gTimerStarted || TaskList->next == TaskList) return;
  int32_t start = gGameClock.load();
  // The chip runs at the fastest task's rate, so a unit may take several.
  for (int guard = 0; gGameClock.load() - start < units && guard < units * 1024; guard++) plt::TimerFire(1);
}

void timerIdlePoll() {
  PumpAll(timerVirtual() ? 0 : 10);
  timerAdvance(1);
}

void WaitForTypedKey() {
  if (rcHeadless() || !plt::KbdInputPossible()) {
    std::printf("(no key can be typed here: going on)\n");
    return;
  }
  gWaitingForKey = true;
  plt::Window::Get().SetMouseCapture(false);
  while (!gQuitGame) {
    if (keyReadTyped() || !plt::KbdInputPossible()) break;
    timerIdlePoll();
  }
  gWaitingForKey = false;
}

const std::vector<std::string>& mainCalls() { return gCalls; }

int64_t mainHeapSize(int64_t freeMemory, int64_t limit) { return HeapSize(freeMemory, limit); }
void dreStartUp(int argc, char** argv) { StartUp(argc, argv); }
void dreMainLoopPass() { MainLoopPass(); }

int dreMain(int argc, char** argv) {
  StartUp(argc, argv);
  for (;;) {
    // Restart point A: a single-player episode ended.
    setviewwindow(0, 0, xdim - 1, ydim - 1);
    scrApplyPalette();
    bool toPointB;
    do {
      // Restart point B: a network episode ended.
      Call("glideStartup");
      glideStartup();
      SetVideo();
      gQuitGame = 0;
      gRestartGame = 0;
      if (gGameSettings.gameType > 0) {
        ctrlClearKeys();
      } else if (gDemo.playing && !gOptions.userMap && !gOptions.noDemo) {
        Call("CDemo::Playback");
        gDemo.Playback();
      }
      if (gDemo.demoCount > 0) gGameMenuMgr.Close();
      if (!gOptions.userMap && !gOptions.autoStart && !gGameStarted) {
        Call("menuOpenMain");
        menuOpenMain();
      } else if (gOptions.autoStart) {
        LoadingScreen("Starting Game", "Auto-Starting Network Game");
      }
      gInputActive = 1;
      if (gOptions.ten) {
        tenPreGame();
      } else if (gOptions.getOpt || gOptions.autoStart) {
        Call("ReadNetworkOptions");
        ReadNetworkOptions();
        LoadingScreen("Starting Game", "Auto-Starting Network Game");
      }
      Call("MainLoop");
      while (!gQuitGame && !gLaunchedTen) MainLoopPass();
      gInputActive = 0;
      if (gDemo.recording) gDemo.Finish();
      if (gDemo.playing) gDemo.StopPlayback();
      if (!gRestartGame) {
        ShutDown();
        return 0;
      }
      gQuitGame = gRestartGame = gGameStarted = 0;
      levelMakeCurrent(0, 0);
      while (menuIsOpen() && !gQuitGame && !gQuitRequest) {
        timerAdvance(kUnitsPerTick);
        PumpAll(0);
        gGameMenuMgr.ProcessKeys();
        fillview(0);
        netProcessPackets();
        gGameMenuMgr.Draw();
        scrShowPage();
      }
      toPointB = gGameSettings.gameType > 0;
      if (!toPointB && gDemo.demoCount > 0 && !gDemo.recording && !gOptions.noDemo) gDemo.NextDemo();
    } while (toPointB);
  }
}

// The end screen stops input but waits for a key: the input script's keys
// still come at the pace samples would be taken, as a user's do.
void SampleSkippedIfDue() {
  if (gGameClock.load() < gNextInputTime) return;
  gNextInputTime += kUnitsPerTick;
  rcSampleSkipped();
}
