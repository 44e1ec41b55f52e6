#include "src/gametick.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/accel.h"
#include "platform/dosfs.h"
#include "platform/file.h"
#include "src/asound.h"
#include "src/cdaudio.h"
#include "src/choke.h"
#include "src/config.h"
#include "src/db.h"
#include "src/demo.h"
#include "src/dreko.h"
#include "src/endgame.h"
#include "src/engine/geometry.h"
#include "src/engine/texcache.h"
#include "src/engine/world.h"
#include "src/eventq.h"
#include "src/gamemenu.h"
#include "src/levels.h"
#include "src/lib/control.h"
#include "src/lib/crc32.h"
#include "src/lib/error.h"
#include "src/lib/key.h"
#include "src/lib/random.h"
#include "src/lib/shown.h"
#include "src/lib/trig.h"
#include "src/menu.h"
#include "src/messages.h"
#include "src/mirrors.h"
#include "src/network.h"
#include "src/screen.h"
#include "src/sectorfx.h"
#include "src/runcontrol.h"
#include "src/seq.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/sound.h"
#include "src/tile.h"
#include "src/triggers.h"
#include "src/view.h"
#include "src/viewmsg.h"
#include "src/warp.h"

static constexpr char kSourceName[] = "src\\dreko";

uint8_t gChaseView = 0;
int16_t gQuickSaveSlot = -1;
int16_t gQuickLoadSlot = -1;

namespace {

// Keyboard codes of the in-game keys.
enum : int {
  kKeyEsc = 1,
  kKeyF1 = 59,
  kKeyF10 = 68,
  kKeyF11 = 87,
  kKeyF12 = 88,
  kKeyKeypadDel = 83,
  kKeyDelete = 211,
  kKeyLCtrl = 29,
  kKeyRCtrl = 157,
  kKeyLAlt = 56,
  kKeyRAlt = 184,
  kKeyLShift = 42,
  kKeyRShift = 54,
};

constexpr int32_t kMusicFadeMs = 4000;
constexpr int kScreenshotNames = 100;  // "SS%02d": two digits

std::vector<std::string>* gSteps = nullptr;

// Carried over from a completed level to the next.
PlayerRecord gCarriedPlayer[kMaxPlayers];
int32_t gCarriedHealth[kMaxPlayers];

char gHeldScreenshot[16] = {};
int32_t gDeliriumClock = 0;

void Step(const char* name) {
  if (gSteps) gSteps->push_back(name);
}

bool Down(int key) { return gKeyState[key].load() != 0; }

XSprite* PlayerXSprite(int nPlayer) {
  int nSprite = gPlayerTable[nPlayer].spriteIndex;
  if (nSprite < 0 || nSprite >= kMaxSprites) return nullptr;
  int nXSprite = sprite[nSprite].extra;
  return nXSprite > 0 && nXSprite < kMaxXSprites ? &xsprite[nXSprite] : nullptr;
}

bool LocalPlayerAlive() {
  XSprite* x = PlayerXSprite(myconnectindex);
  return x && x->health() != 0;
}

bool SinglePlayer() { return gGameSettings.gameType == 0; }

// Whether a single-player menu holds the world.
bool MenuHoldsWorld() { return SinglePlayer() && menuIsOpen(); }

// Whether the world stands still this tick; a demo played holds it where
// the recording's menu did.
bool WorldStandsStill(const PlayerInput* slot) {
  if (gPaused) return true;
  if (gDemo.playing) return gConnectFirst >= 0 && (slot[gConnectFirst].flags & kInputWorldHeld);
  if (gEndGameMgr.active) return true;
  return MenuHoldsWorld();
}

// The quit, restart and pause requests; false when the tick ends here.
bool HandleRequests() {
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) {
    uint32_t& actions = gPlayerTable[p].input.actions;
    // A recording ends at its player's quit and at a restart: in playback
    // the pass ends there, with nobody to tell and the demo's own map to
    // start again (a user map's level is not in this machine's table).
    if ((actions & kActionQuit) && p == myconnectindex) {
      actions &= ~kActionQuit;
      Step("netLeaveGame");
      if (gDemo.playing)
        gDemo.EndPass();
      else
        netLeaveGame();
      return false;
    }
    if (actions & kActionRestart) {
      actions &= ~kActionRestart;
      Step("levelRequestRestart");
      if (gDemo.playing)
        gDemo.EndPass();
      else
        levelRequestRestart();
      return false;
    }
    if (actions & kActionPause) {
      actions &= ~kActionPause;
      gPaused = !gPaused;
      if (gPaused && gNetPlayers > 1) {
        char text[64];
        std::snprintf(text, sizeof text, "%s paused the game", gPlayerProfile[p].name);
        viewPostMessage(text);
      }
    }
  }
  return true;
}

// The level was completed: the end screen, or the end of the episode.
void EndOfLevel() {
  uint32_t& flags = gGameSettings.levelFlags;
  gInputActive = 0;
  if (gDemo.recording) gDemo.Finish();
  sndFadeSong(kMusicFadeMs);
  seqStopAll();
  if (flags & kEpisodeOver) {
    Step("episodeEnd");
    if (SinglePlayer()) {
      gGameMenuMgr.Close();
      gGameMenuMgr.Push(menuOf(kMenuCredits), -1);
    }
    flags &= ~(kLevelOver | kEpisodeOver);
    gRestartGame = 1;
    gQuitGame = 1;
  } else if (gDemo.playing) {
    // Nobody waits at a demo's end screen: the demo goes on at once under
    // the menu, which keeps the keys (one typed now is not cleared).
    StopLevel();
  } else {
    Step("EndGameStart");
    EndGameStart();
    viewSetWindowSize(gViewSize);
  }
}

// A network game's level: the settings every player agreed on.  They come
// from a peer, so they are checked before they select anything; false when
// they cannot be used.
bool TakeNetworkSettings(GameSettings* settings) {
  const NetGameSettings& n = gNetGameSettings;
  if (netGameSettingsFault(n)) {
    ThrowError("Invalid network game settings");
    return false;
  }
  settings->episode = int8_t(n.episode);
  settings->level = int8_t(n.level);
  settings->gameType = n.gameType;
  settings->difficulty = n.difficulty;
  settings->monsters = n.monsters;
  settings->weapons = n.weapons;
  settings->items = n.items;
  settings->respawn = n.respawn;
  if (!n.userMap) return levelMakeCurrent(settings->episode, settings->level);
  levelReadUserMap(n.userMapName);
  return true;
}

// A demo plays the map its header names: the episode's level when that is
// its map, else the map file itself (a user map), with the header's song.
bool DemoNamesItsLevel(const GameSettings& settings) {
  if (settings.episode < 0 || settings.episode >= gEpisodeCount) return false;
  const EpisodeInfo& e = gEpisodeInfo[settings.episode];
  if (settings.level < 0 || settings.level >= e.nLevels) return false;
  const char* a = e.levels[settings.level].mapFile;
  const char* b = settings.mapFile;
  for (; *a && *b; a++, b++)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// Whether sprite n stays out of this game.
bool LeftOut(int nSprite, const GameSettings& settings) {
  const SpriteRec& s = sprite[nSprite];
  if (s.statnum >= kMaxStatus || s.extra <= 0 || s.extra >= kMaxXSprites) return false;
  const XSprite& x = xsprite[s.extra];
  if ((x.excludeDifficulty() >> settings.difficulty) & 1) return true;
  switch (settings.gameType) {
    case 0: return x.excludeType0();
    case 1: return x.excludeType1();
    case 2: return x.excludeType2();
    case 3: return x.excludeType3();
    default: return false;
  }
}

void SendMacro(int n) {
  gPlayerMsg.Set(CommbatMacro[n]);
  gPlayerMsg.Send();
}

void ProcessFunctionKeys(int key) {
  bool open = menuIsOpen();
  switch (key) {
    case kKeyEsc: {
      bool byGame = gGameMenuMgr.TookKeyPressedForPlayer();
      keyClearTyped();
      if (!open)
        gGameMenuMgr.Push(menuOf(gGameStarted && LocalPlayerAlive() ? kMenuMainInGame : kMenuMain), -1, byGame);
      break;
    }
    case kKeyF1:
      keyClearTyped();
      if (SinglePlayer()) gGameMenuMgr.Push(menuOf(kMenuHelp), -1);
      break;
    case kKeyF1 + 1:
      if (SinglePlayer() && !open) gGameMenuMgr.Push(menuOf(kMenuSave), -1);
      break;
    case kKeyF1 + 2:
      if (SinglePlayer() && !open) gGameMenuMgr.Push(menuOf(kMenuLoad), -1);
      break;
    case kKeyF1 + 3:
      if (!open) gGameMenuMgr.Push(menuOf(kMenuSounds), -1);
      break;
    case kKeyF1 + 4:
      if (!open) gGameMenuMgr.Push(menuOf(kMenuOptions), -1);
      break;
    case kKeyF1 + 5:
      if (gGameStarted && !open && LocalPlayerAlive()) {
        if (gQuickSaveSlot != -1)
          QuickSave();
        else
          gGameMenuMgr.Push(menuOf(kMenuSave), -1);
      }
      break;
    case kKeyF1 + 7:
      gGameMenuMgr.Push(menuOf(kMenuOptions), -1);
      break;
    case kKeyF1 + 8:
      if (open) break;
      if (gQuickLoadSlot != -1) {
        QuickLoad();
      } else if (gQuickSaveSlot != -1) {
        gQuickLoadSlot = gQuickSaveSlot;
        QuickLoad();
      } else {
        gGameMenuMgr.Push(menuOf(kMenuLoad), -1);
      }
      break;
    case kKeyF10:
      if (!open) gGameMenuMgr.Push(menuOf(kMenuQuit), -1);
      break;
    case kKeyF11: {
      if (gGammaLevels <= 0) break;
      scrSetGamma((gGamma + 1) % gGammaLevels);
      char text[40];
      std::snprintf(text, sizeof text, "Gamma correction level %i", int(gGamma));
      viewPostMessage(text);
      break;
    }
    case kKeyF12:
      if (gHeldScreenshot[0]) break;
      // Two digits make 100 names; with all of them taken none is held.
      for (int n = 0; n < kScreenshotNames; n++) {
        char name[sizeof gHeldScreenshot];
        std::snprintf(name, sizeof name, "SS%02d0000.TGA", n);
        if (!plt::PathExists(plt::ResolvePath(name))) {
          std::memcpy(gHeldScreenshot, name, sizeof name);
          break;
        }
      }
      break;
    default: break;
  }
}

void NextCoopView() {
  int start = gViewIndex;
  if (gGameSettings.gameType == 1) {
    gViewIndex = gConnectNext[gViewIndex] >= 0 ? gConnectNext[gViewIndex] : gConnectFirst;
  } else if (gGameSettings.gameType == 3) {
    int32_t team = gPlayerTable[myconnectindex].team;
    do {
      gViewIndex = gConnectNext[gViewIndex] >= 0 ? gConnectNext[gViewIndex] : gConnectFirst;
    } while (gViewIndex != start && gPlayerTable[gViewIndex].team != team);
  }
  gViewedPlayer = gViewIndex;
}

int32_t HalfCos(int32_t angle) { return cosineTable[angle & 2047] / 2; }

// The view offsets of the delirium power-up, and their fading after it.
void DeliriumTilt() {
  int32_t t = playerPowerupTime(gViewedPlayer, kPowerUpDelirium);
  if (t > 0) {
    gDeliriumClock += 4;
    int32_t c = gDeliriumClock;
    int64_t a = 170, b = 20;
    if (t < 512) {
      int64_t f = int64_t(t) * 65536 / 512;
      a = (170 * f) >> 16;
      b = (20 * f) >> 16;
    }
    gScreenTilt = int32_t((a * (HalfCos(2 * c - 512) + HalfCos(3 * c - 512))) >> 30);
    gDeliriumTurn = int32_t((a * (HalfCos(3 * c - 512) + HalfCos(4 * c - 512))) >> 30);
    gDeliriumPitch = int32_t((b * (HalfCos(4 * c - 512) + HalfCos(5 * c - 512))) >> 30);
    return;
  }
  int32_t tilt = ((gScreenTilt + 1024) & 2047) - 1024;
  if (tilt > 8)
    tilt -= 8;
  else if (tilt < -8)
    tilt += 8;
  else
    tilt = 0;
  gScreenTilt = tilt;
}

}  // namespace

void MergePlayerInput(PlayerInput* copy, const PlayerInput& slot) {
  copy->forward = slot.forward;
  copy->turn = slot.turn;
  copy->strafe = slot.strafe;
  copy->look = slot.look;
  copy->buttons = slot.buttons;
  copy->actions |= slot.actions & 0xFFFF;
  copy->items |= slot.items & 0xFF;
  // The request comes from peers and demos: a weapon outside the table is no request.
  if (slot.weapon > 0 && slot.weapon < kMaxWeapons) copy->weapon = slot.weapon;
  copy->flags = (copy->flags & ~kInputRunning) | (slot.flags & kInputRunning);
}

void RunGameTick() {
  PlayerInput* slot = gFifoInput[gNetFifoTail % kInputFifoSize];
  // The ticks a menu holds the world are marked in the recording.
  if (gDemo.recording && !gDemo.playing) {
    bool held = MenuHoldsWorld();
    for (int p = gConnectFirst; p >= 0; p = gConnectNext[p])
      slot[p].flags = held ? slot[p].flags | kInputWorldHeld : slot[p].flags & ~kInputWorldHeld;
  }
  gDemo.Write(slot);
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) MergePlayerInput(&gPlayerTable[p].input, slot[p]);
  gNetFifoTail++;

  int32_t moves = std::max(gOptions.movesPerPacket, 1);
  if ((gLogicTicks & (8 * moves - 1)) == 0) {
    Step("netCalcSyncChecksums");
    netCalcSyncChecksums();
  }
  if (!HandleRequests()) return;

  Step("viewClearInterpolations");
  viewClearInterpolations();
  if (WorldStandsStill(slot)) return;

  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) {
    Step("viewSavePrevious");
    viewSavePrevious(p);
    Step("playerUpdate");
    playerUpdate(&gPlayerTable[p]);
  }
  Step("chokeTick");
  chokeTick(&gChoke);
  Step("trgAdvanceMotions");
  trgAdvanceMotions();
  Step("evqRunDue");
  evqRunDue(uint32_t(gLogicClock));
  Step("seqAdvanceAll");
  seqAdvanceAll(4);
  Step("UpdateSectorScrolling");
  UpdateSectorScrolling();
  Step("actUpdateAllSprites");
  actUpdateAllSprites();
  Step("actFlushStatusQueue");
  actFlushStatusQueue();
  Step("viewCorrectPrediction");
  viewCorrectPrediction();
  Step("sndReleaseChannels");
  sndReleaseChannels();
  Step("ambientProcess");
  ambientProcess();
  Step("sfxUpdate3D");
  sfxUpdate3D();
  gLogicTicks++;
  gLogicClock += 4;

  if ((gGameSettings.levelFlags & kLevelOver) && !gStartNewGame) EndOfLevel();
}

void StopLevel() {
  gChaseView = 0;
  gMessageList.Clear();
  sndStopAll();
  sfxStopAll();
  ambientStopAll();
  seqStopAll();
  if (gCDAvailable) CDStop();
}

void PrecacheTiles() {
  for (int n = 0; n < kMaxTiles; n++) {
    if (!(drawntiles[n >> 3] & (1 << (n & 7)))) continue;
    tileFetch(n);
    netProcessPackets();
  }
  std::memset(drawntiles, 0, sizeof drawntiles);
}

void BeginLevel(GameSettings* settings) {
  Step("StopLevel");
  StopLevel();
  scrApplyPalette();
  glideConvertTextures();
  gStartNewGame = 0;
  gInputActive = 0;
  if (gDemo.recording && gGameStarted) gDemo.Finish();
  // A demo's players are its records: there is nobody to wait for.
  if (!gDemo.playing) {
    Step("netBarrier");
    netLevelStartBarrier();
    // The player left while it waited.
    if (gQuitGame) return;
  }

  uint32_t& flags = settings->levelFlags;
  bool carried = flags & kLevelOver;
  if (!carried) {
    Step("levelMakeCurrent");
    if (gDemo.playing) {
      if (DemoNamesItsLevel(*settings) && !levelMakeCurrent(settings->episode, settings->level)) return;
    } else if (settings->gameType == 0) {
      if (!levelMakeCurrent(settings->episode, settings->level)) return;
      const EpisodeInfo& e = gEpisodeInfo[settings->episode];
      if (e.cutSceneA[0] && ((e.flags >> 1) & 15) == settings->level) flags |= kPlayCutSceneA;
    } else if (!TakeNetworkSettings(settings)) {
      return;
    }
  }
  for (int p = gConnectFirst; carried && p >= 0; p = gConnectNext[p]) {
    gCarriedPlayer[p] = gPlayerTable[p];
    XSprite* x = PlayerXSprite(p);
    gCarriedHealth[p] = x ? x->health() : 0;
  }

  for (XSprite& x : xsprite) std::memset(x.raw, 0, sizeof x.raw);
  std::memset(sprite, 0, sizeof sprite);
  LoadingScreen();

  int32_t x, y, z;
  int16_t angle, nSector;
  uint32_t crc;
  Step("dbReadMapFile");
  if (dbReadMapFile(settings->mapFile, &x, &y, &z, &angle, &nSector, &crc) < 0) return;
  settings->mapCRC = int32_t(crc);
  Step("gameSrand");
  gameSrand(crc);

  // Values tracked in the last level's tick point into the old map.
  viewClearInterpolations();
  gKillTally.Reset();
  gSecretTally.Reset();
  // The automap marks what the view draws from now on.
  trackseen = 1;

  for (int n = 0; n < kMaxSprites; n++)
    if (LeftOut(n, *settings)) dbDestroySprite(n);

  Step("scrLoadShadeTables");
  scrLoadShadeTables();
  if (nSector >= 0 && nSector < numsectors) z = floorzatpoint(nSector, x, y);
  for (StartZone& zone : gStartZone) zone = {x, y, z, nSector, angle};

  Step("CollectSectorEffects");
  CollectSectorEffects();
  Step("warpScanLevel");
  warpScanLevel();
  Step("actLevelSetup");
  actLevelSetup();
  Step("evqIndexChannels");
  evqIndexChannels();

  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) {
    if (!carried) {
      if (gNetPlayers == 1) {
        // A demo's header carries neither: recording and playback agree.
        bool demo = gDemo.recording || gDemo.playing;
        gPlayerProfile[p].autoAim = uint8_t(demo || gOptions.autoAim ? 1 : 0);
        gPlayerProfile[p].skill = demo ? settings->difficulty : gOptions.skill;
      }
      Step("playerClearForLevel");
      playerClearForLevel(p, 0);
    }
    Step("playerSpawnAtStart");
    playerSpawnAtStart(p);
  }
  for (int p = gConnectFirst; carried && p >= 0; p = gConnectNext[p]) {
    PlayerRecord& player = gPlayerTable[p];
    const PlayerRecord& kept = gCarriedPlayer[p];
    if (XSprite* xs = PlayerXSprite(p)) xs->health(gCarriedHealth[p]);
    player.weapon = kept.weapon;
    player.nextWeapon = kept.nextWeapon;
    player.qavId = kept.qavId;
    player.qavClient = kept.qavClient;
    player.weaponState = kept.weaponState;
    player.weaponTimer = kept.weaponTimer;
    player.weaponAmmoType = kept.weaponAmmoType;
  }

  flags &= ~(kLevelOver | kEpisodeOver);
  scrApplyPalette();
  Step("PrecacheTiles");
  PrecacheTiles();
  // Its reads of the packets may have ended the game here (a slave's
  // master went): the level goes no further.
  if (gQuitGame) return;
  Step("mirFindMirrors");
  mirFindMirrors();
  gLogicClock = 0;
  Step("trgPrepareLevel");
  trgPrepareLevel();
  Step("ambientInit");
  ambientInit();
  Step("netResetState");
  netResetState();
  rcLevelStarted();
  gLogicTicks = 0;
  if (!gDemo.playing) gGameMenuMgr.Close();

  if (!gCDAvailable) {
    sndPlaySong(settings->song, true);
  } else if (!gOptions.noCD && CDPoll() && !gDemo.playing) {
    CDPlayTrack(settings->cdTrack);
    CDReadStatus();
    CDStoreStatus();
  }
  viewPostMessage("");
  viewSetMessageLine("");
  viewSetWindowSize(gViewSize);
  if (settings->gameType == 3) gMessageList.SetPosition(1, 15);
  if (!gDemo.playing) netBarrier(kBarrierLevelPlay);
  if (gQuitGame) return;

  gGameClock.store(0);
  gPaused = 0;
  gGameStarted = 1;
  gInputActive = 1;
}

void ProcessKeys() {
  bool alt = Down(kKeyLAlt) || Down(kKeyRAlt);
  bool ctrl = Down(kKeyLCtrl) || Down(kKeyRCtrl);
  bool shift = Down(kKeyLShift) || Down(kKeyRShift);

  if (CONTROL_FunctionOn(gamefunc_See_Chase_View) && !alt && !shift) {
    CONTROL_ClearFunction(gamefunc_See_Chase_View);
    gChaseView = !gChaseView;
  }
  if (CONTROL_FunctionOn(gamefunc_See_Coop_View)) {
    CONTROL_ClearFunction(gamefunc_See_Coop_View);
    NextCoopView();
  }

  int key;
  while ((key = keyReadTyped()) != 0) {
    if ((alt || shift) && gNetPlayers > 1 && key >= kKeyF1 && key <= kKeyF10) {
      if (alt)
        netSendRemoteSound(myconnectindex, key - kKeyF1);
      else
        SendMacro(key - kKeyF1);
      keyClearTyped();
      gKeyState[key].store(0);
      CONTROL_ClearFunction(gamefunc_See_Chase_View);
      return;
    }
    if ((key == kKeyDelete || key == kKeyKeypadDel) && ctrl && alt) {
      // In a network game the others must learn that this player goes: it
      // leaves as by the menu's quit, or they would wait for it for ever.
      if (SinglePlayer() || gConnectCount == 1)
        gQuitGame = 1;
      else
        gQuitRequest = 1;
      return;
    }
    ProcessFunctionKeys(key);
    // The keys typed after one that opened a menu are the menu's, though
    // this pass took them together (F10 and Y in a window the desktop lets
    // draw seldom, under another).
    if (gInputMode != kInputGame) break;
  }
  DeliriumTilt();
}

namespace {

// What a pass of the main loop would draw under the menu: the view of the
// level, the end screen, or the background where no level is loaded.
void DrawUnderWaitMenu() {
  if (gGameStarted)
    viewDrawScreen();
  else
    DrawBackground();
  if (gEndGameMgr.active) EndGameDraw();
}

}  // namespace

bool QuitAskedInWait() {
  bool open = menuIsOpen();
  if (open) {
    gGameMenuMgr.ProcessKeys();
  } else {
    // The keys before F10 or Escape wait for the main loop, unless a menu
    // opens: those after it are the menu's.  So does the Escape the game
    // pressed for the player (a peer's end): it opens the menu of the
    // screen the wait goes back to, play's in play.
    bool altOrShift = Down(kKeyLAlt) || Down(kKeyRAlt) || Down(kKeyLShift) || Down(kKeyRShift);
    uint8_t kept[kKeyRingSize];
    int n = 0, key, opener = 0, forPlayer = -1;
    while (!opener && n < kKeyRingSize && (key = keyReadTyped()) != 0) {
      bool forThePlayer = gGameMenuMgr.TookKeyPressedForPlayer();
      if (forThePlayer) forPlayer = n;
      if (!forThePlayer && (key == kKeyF10 || key == kKeyEsc) && !altOrShift)
        opener = key;
      else
        kept[n++] = uint8_t(key);
    }
    if (opener) {
      // Escape opens the wait's menu, whose QUIT asks the same question; it
      // offers nothing that would start or load a game.
      gGameMenuMgr.Push(menuOf(opener == kKeyF10 ? kMenuQuit : kMenuWait), -1);
    } else {
      for (int i = 0; i < n; i++) {
        if (i == forPlayer)
          gGameMenuMgr.PushAgainForPlayer(kept[i]);
        else
          keyPushTyped(kept[i]);
      }
    }
  }
  // Drawn as a pass of the main loop that ran no tick draws, while a menu
  // is up and once as it goes.
  if (open || menuIsOpen()) {
    DrawUnderWaitMenu();
    gGameMenuMgr.Draw();
    scrShowPage();
  }
  return gQuitRequest && !gQuitGame;
}

bool QuitAskedAgainInWait() {
  // The request stands already: the question's yes sets it anew.
  uint8_t asked = gQuitRequest;
  gQuitRequest = 0;
  QuitAskedInWait();
  bool again = gQuitRequest != 0;
  gQuitRequest = uint8_t(asked | gQuitRequest);
  return again;
}

void DrawWaitScreen() {
  DrawUnderWaitMenu();
  if (menuIsOpen()) gGameMenuMgr.Draw();
  scrShowPage();
}

bool EndScreenPassInWait(bool draw) {
  SampleSkippedIfDue();
  if (draw) DrawWaitScreen();
  // A menu over the screen takes the keys (the wait's own reads them).
  if (gInputMode != kInputEndGame || menuIsOpen()) return false;
  if (gOnlineService == kServiceMpath) return true;
  // F10 and Escape open the wait's menus (QuitAskedInWait), which take the
  // keys after them: only a key before them is the screen's.
  uint8_t typed[kKeyRingSize];
  int n = 0, key;
  bool screens = false, menu = false;
  while (n < kKeyRingSize && (key = keyReadTyped()) != 0) {
    typed[n++] = uint8_t(key);
    menu = menu || key == kKeyF10 || key == kKeyEsc;
    screens = screens || !menu;
  }
  for (int i = 0; i < n; i++) keyPushTyped(typed[i]);
  return screens;
}

const char* HeldScreenshotName() { return gHeldScreenshot; }

void WriteHeldScreenshot() {
  if (!gHeldScreenshot[0]) return;
  auto* soft = dynamic_cast<plt::SoftAccel*>(&plt::Accel());
  std::string error = "no frame has been presented";
  if (!soft || !soft->buffer(plt::kBufferFront) ||
      !plt::WriteTga565(gHeldScreenshot, soft->buffer(plt::kBufferFront), soft->width(), soft->height(), &error))
    ShownPrintf(stderr, "Screenshot %s not written: %s\n", gHeldScreenshot, error.c_str());
  gHeldScreenshot[0] = '\0';
}

namespace {

// A freed extension record keeps its old fields, which nothing reads and no
// saved game keeps: only the records in use count.
template <class X, size_t N>
uint32_t RecordsInUseCRC(const X (&records)[N]) {
  static std::vector<uint8_t> bytes;
  bytes.clear();
  for (const X& x : records)
    if (x.reference() >= 0) bytes.insert(bytes.end(), std::begin(x.raw), std::end(x.raw));
  return ComputeCRC32(bytes.data(), bytes.size());
}

}  // namespace

uint32_t gameStateHash() {
  uint32_t record[kSyncWords];
  netSyncRecord(gameRandState(), record);
  uint32_t parts[] = {
      record[0],
      record[1],
      record[2],
      record[3],
      ComputeCRC32(sprite, sizeof sprite),
      ComputeCRC32(sector, sizeof sector),
      ComputeCRC32(wall, sizeof wall),
      RecordsInUseCRC(xsprite),
      RecordsInUseCRC(xsector),
      RecordsInUseCRC(xwall),
  };
  return ComputeCRC32(parts, sizeof parts);
}

void gameRecordSteps(std::vector<std::string>* sink) { gSteps = sink; }

void gameTickResetState() {
  gChaseView = 0;
  gQuickSaveSlot = gQuickLoadSlot = -1;
  gHeldScreenshot[0] = '\0';
  gDeliriumClock = 0;
  gScreenTilt = gDeliriumTurn = gDeliriumPitch = 0;
}
