#include "tests/dreko/game_world.h"

#include <cstring>
#include <filesystem>
#include <new>

#include "platform/audio_out.h"
#include "src/asound.h"
#include "src/controls.h"
#include "src/db.h"
#include "src/demo.h"
#include "src/dreko.h"
#include "src/endgame.h"
#include "src/eventq.h"
#include "src/gametick.h"
#include "src/levels.h"
#include "src/lib/control.h"
#include "src/lib/key.h"
#include "src/lib/random.h"
#include "src/menu.h"
#include "src/messages.h"
#include "src/network.h"
#include "src/runcontrol.h"
#include "src/screen.h"
#include "src/sectorfx.h"
#include "src/seq.h"
#include "src/services.h"
#include "src/settings.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/sound.h"
#include "src/triggers.h"
#include "src/view.h"
#include "src/weapon.h"
#include "tests/support/build_paths.h"
#include "tests/support/kit_archive.h"
#include "tests/support/world_builder.h"

namespace {

const std::string kContent = DREKO_CONTENT_DIR;

void OpenArchiveWithLooseMaps(const std::string& rff, const std::string& dir) {
  ResetGameArchive();
  std::string loose = dir + "/*.MAP";
  gSysRes.Open(rff.c_str(), loose.c_str());
}

// The kit's levels carry ambient generators, which need their sounds: the
// sound starts on the kit's archive, heard by nobody.
void StartKitSound() {
  ambientStopAll();
  sndShutdown();
  gSoundRes.~Resource();
  new (&gSoundRes) Resource();
  plt::SetAudioOutputMode(plt::AudioOutputMode::Null);
  plt::SetAudioCapture(std::string());
  FXDevice = 0;
  MusicDevice = -1;
  sndStartup(false, (kContent + "/SOUNDS.RFF").c_str(), false);
}

// The modules at their start state with one local player.
void ResetModules() {
  gGameSettings = kDefaultGameSettings;
  settingsResetOptions();
  netResetModule();
  ctrlResetState();
  gameTickResetState();
  rcResetState();
  gameRecordSteps(nullptr);
  gPostCount = 0;
  shellResetCalls();
  keyResetState();
  CONTROL_ResetState();
  for (PlayerRecord& p : gPlayerTable) p = PlayerRecord();
  for (PlayerProfile& p : gPlayerProfile) p = PlayerProfile();
  myconnectindex = 0;
  gConnectFirst = 0;
  for (int16_t& n : gConnectNext) n = -1;
  gConnectCount = 1;
  gViewIndex = 0;
  gViewedPlayer = 0;
  gDemo.recording = gDemo.playing = false;
  gPaused = 0;
  gInputMode = kInputGame;
  gQuitGame = gRestartGame = gQuitRequest = 0;
  gMasterQuit = 0;
  gStartNewGame = gGameStarted = gInputActive = 0;
  gNextLevel = 0;
  endgameResetState();
  messagesResetState();
  menuResetState();
  gLogicTicks = 0;
  gLogicClock = 0;
  gGameClock.store(0);
  viewResetState();
  gViewSize = 0;
  // No level has started: no sector lights or scrolls to update.
  gLitXSectorCount = gPanXSectorCount = gPanXWallCount = 0;
}

}  // namespace

GameWorld::GameWorld(const std::string& archive)
    : archive_(archive.empty() ? kContent + "/DREKO.RFF" : archive), chdir_(dir_.path()) {
  // The texture cache exists: the level start converts nothing.
  std::filesystem::create_directory(dir_.File("tx3dfx"));
  InstallCosineQuarter();
  ClearWorld();
  dbResetWorld();
  OpenArchiveWithLooseMaps(archive_, dir_.path());
  StartKitSound();
  std::string ini = kContent + "/DREKO.INI";
  levelSetIniName(ini.c_str());
  levelOpenIni();
  levelReadEpisodes();
  std::snprintf(UserPath, sizeof UserPath, "%s/", dir_.path().c_str());

  ResetModules();
  gEventQueue.fNodeCount = 0;
  std::memset(rxBucketStart, 0, sizeof rxBucketStart);
  gMotionList.count = 0;
  seqStopAll();
  worldRegisterClients();
  gameSrand(1);
  servicesInstall();
}

// What start-up reads from outside is put back, so that a program run in a
// child of this process later starts as from scratch.
GameWorld::~GameWorld() {
  gameRecordSteps(nullptr);
  shellInstall(nullptr);
  ResetModules();
  ambientStopAll();    // its channels hold entries of the archive closed below
  seqStopAll();        // so do the players' and actors' sequences
  sfxStopAll();        // and the sounds they start
  weaponUnloadQavs();  // and the weapons' animations, locked in it
  screenResetState();  // and the palettes and gamma tables
  sndShutdown();
  gSoundRes.~Resource();
  new (&gSoundRes) Resource();
  ResetGameArchive();
  levelSetIniName("DREKO.INI");
  UserPath[0] = '\0';
}

uint32_t GameWorld::WriteMap(const char* name, int32_t x, int32_t y, int32_t z, int16_t angle, int16_t nSector) {
  std::string path = dir_.File(std::string(name) + ".MAP");
  // The current format: a version 6 map reads its teams flag from another bit.
  gMapFormat7 = 1;
  dbWriteMapFile(path.c_str(), x, y, z, angle, nSector);
  OpenArchiveWithLooseMaps(archive_, dir_.path());
  return dbProbeMapFile(name);
}

void GameWorld::CopyMap(const std::string& file) {
  std::filesystem::path from(file);
  std::filesystem::copy_file(from, dir_.File(from.filename().string()),
                             std::filesystem::copy_options::overwrite_existing);
  OpenArchiveWithLooseMaps(archive_, dir_.path());
}

void GameWorld::UseMap(const char* name) { levelReadUserMap(name); }

void GameWorld::StartLevel(int32_t episode, int32_t level) {
  gGameSettings.episode = episode;
  gGameSettings.level = level;
  BeginLevel(&gGameSettings);
}

void GameWorld::AddSecondPlayer(uint8_t gameType) {
  gConnectNext[0] = 1;
  gConnectNext[1] = -1;
  gConnectCount = 2;
  gNetPlayers = 2;
  gGameSettings.gameType = gameType;
}
