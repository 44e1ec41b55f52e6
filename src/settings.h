// The game's settings and its command line: GameSettings (the 373-byte
// record that saved games, demos and network set-up carry), NetGameSettings
// (the 28-byte record of the settings packet), the option state that the
// 30-row option table fills, and the network options file of "auto" and
// "getopt".
//
// Both records are read and written field by field from one field list each,
// little-endian; text fields read from outside are always terminated within
// their width.  Every failure here is fatal through errRaise; the parser
// itself runs before anything is set up, so nothing needs undoing.
#pragma once

#include <cstdint>
#include <string>

// ---- GameSettings ----------------------------------------------------------

constexpr int32_t kGameSettingsSize = 373;

// The game being played; carried whole by saved games, demos and the levels'
// saved-game block.
struct GameSettings {
  uint8_t gameType = 0;  // 0 single player, 1 cooperative, 2 DrekoBath, 3 teams
  uint8_t difficulty = 2;
  int32_t episode = 0;
  int32_t level = 0;
  char mapFile[144] = {};
  char song[144] = {};
  int32_t cdTrack = 2;
  char saveFile[16] = {};
  char saveTitle[16] = {};
  int16_t saveSlot = 0;
  int32_t saveByteCount = 0;
  int32_t mapCRC = 0;
  uint8_t monsters = 1;  // 0 none, 1 normal, 2 respawn
  uint32_t levelFlags = 0;   // bit 0 level over, 1 episode over, 2/3 cut scene A/B
  uint32_t gameOptions = 0;  // bit 1: no teleporter damage
  uint8_t weapons = 0;
  uint8_t items = 0;
  uint8_t respawn = 0;
  uint8_t reserved = 2;
  int32_t monsterRespawnTime = 3600;
  int32_t weaponRespawnTime = 1800;
  int32_t itemRespawnTime = 1800;
  int32_t specialRespawnTime = 7200;
};

void GameSettingsWrite(const GameSettings& settings, uint8_t out[kGameSettingsSize]);
// Text fields are terminated within their width whatever the bytes hold.
void GameSettingsRead(GameSettings* settings, const uint8_t in[kGameSettingsSize]);

// The built-in defaults, copied into gGameSettings at start-up.
extern const GameSettings kDefaultGameSettings;
extern GameSettings gGameSettings;

// ---- NetGameSettings -------------------------------------------------------

constexpr int32_t kNetGameSettingsSize = 28;
constexpr uint16_t kProgramVersion = 0x0114;

struct NetGameSettings {
  uint16_t version = kProgramVersion;
  uint8_t gameType = 0;
  uint8_t difficulty = 0;
  uint8_t monsters = 0;
  uint8_t weapons = 0;
  uint8_t items = 0;
  uint8_t respawn = 0;
  uint8_t episode = 0;
  uint8_t level = 0;
  int32_t reserved = 0;
  uint8_t userMap = 0;
  char userMapName[13] = {};  // 12 characters and a zero
};

void NetGameSettingsWrite(const NetGameSettings& settings, uint8_t out[kNetGameSettingsSize]);
void NetGameSettingsRead(NetGameSettings* settings, const uint8_t in[kNetGameSettingsSize]);

extern NetGameSettings gNetGameSettings;

// ---- Option state ----------------------------------------------------------

constexpr int64_t kDefaultHeapLimit = 0x3000000;  // 48 MB

enum NetMode : int32_t { kNetModeAuto = 0, kNetModeMasterSlave = 1, kNetModeBroadcast = 2 };

struct GameOptions {
  char userMapName[144] = {};
  bool userMap = false;
  bool noDemo = false;
  bool autoStart = false;
  bool getOpt = false;
  bool ten = false;
  std::string optionsFile;  // the network options file, whole (a path may be long)
  char playerName[144] = {};  // the pname override
  bool playerNameGiven = false;
  char setupFile[144] = "DREKO.CFG";
  bool setupFileNamed = false;
  int32_t skill = 2;
  int32_t autoAim = 1;
  int32_t silentAim = 0;
  int32_t resend = 1;
  int32_t robust = 0;
  int32_t movesPerPacket = 1;
  int32_t netMode = kNetModeAuto;
  bool uart8250 = false;
  bool noCD = false;
  std::string artName, soundArchiveName, gameArchiveName;  // empty when not given
  int64_t heapLimit = kDefaultHeapLimit;
};

extern GameOptions gOptions;

// The option numbers, in table order.
enum OptionId : int32_t {
  kOptHelp, kOptBroadcast, kOptMap, kOptMasterSlave, kOptNet, kOptNoDudes, kOptPlayback, kOptRecord,
  kOptRobust, kOptSetupFile, kOptSkill, kOptNoCD, kOpt8250, kOptIni, kOptNoAim, kOptF, kOptControl,
  kOptVector, kOptQuick, kOptGetOpt, kOptAuto, kOptPName, kOptNoResend, kOptSilentAim, kOptTen,
  kOptNoDemo, kOptArt, kOptSnd, kOptRFF, kOptMaxAlloc, kOptionCount,
};

// Parses the whole command line (platform/args.h) into gOptions and
// gGameSettings.  "-?" prints the usage and ends the program with code 0.
void ParseOptions();
// Prints the usage lines and ends the program with exit code 0.
[[noreturn]] void ShowUsage();

// The network options file's online service (Online key) is started; fatal
// for an unknown one and for a service that fails to start.
void ReadOnlineService();
// With getopt: the network game settings from the options file, sent to the
// others; every value is checked before it is used.  Always closes the menus.
void ReadNetworkOptions();

// Start state of the options (tests).
void settingsResetOptions();
