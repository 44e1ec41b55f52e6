// Episodes and levels: the table read from the episode INI file and from
// user-map definition files, the current level in the game settings, the
// choice of the next level and the module's saved-game block.
#pragma once

#include <cstdint>

#include "src/lib/inifile.h"

constexpr int kMaxEpisodes = 6;
constexpr int kEpisodesRead = 5;
constexpr int kMaxLevels = 16;
constexpr int kMaxMessages = 32;

struct LevelInfo {
  char mapFile[144];
  char title[32];
  char author[32];
  char song[16];
  int32_t cdTrack;
  int32_t endingA;  // as written: n >= 1 is level n of the episode, 0 or -1 none
  int32_t endingB;
  char messages[kMaxMessages][64];
  uint8_t fog;
  uint8_t weather;
};

struct EpisodeInfo {
  char title[32];
  int32_t nLevels;
  int32_t flags;  // bit 0 DrekoBathOnly, bits 1-4 CutSceneALevel
  LevelInfo levels[kMaxLevels];
  char cutSceneA[144];
  char cutSceneB[144];
  int32_t cutWavA;  // -1 none; 0 takes cutWavAName
  int32_t cutWavB;
  char cutWavAName[144];
  char cutWavBName[144];
};

// Low byte of the game settings' level flags.
constexpr uint32_t kLevelOver = 1;
constexpr uint32_t kEpisodeOver = 2;
constexpr uint32_t kPlayCutSceneA = 4;
constexpr uint32_t kPlayCutSceneB = 8;

constexpr int32_t kLevelsBlockSize = 381;

extern EpisodeInfo gEpisodeInfo[kMaxEpisodes];
extern IniFile* gEpisodeIni;
extern int32_t gEpisodeCount;
extern int32_t gNextLevel;

void levelSetIniName(const char* name);
const char* levelIniName();
void levelOpenIni();
void levelReadEpisodes();
void levelReadUserMap(const char* mapName);
LevelInfo* levelRecordAt(int nEpisode, int nLevel);
LevelInfo* levelFileNameAt(int nEpisode, int nLevel);
// False, after a fatal report, when the episode or level is not in the table
// (the numbers may come from a peer).
bool levelMakeCurrent(int nEpisode, int nLevel);
// Null when empty.
const char* levelCurrentTitle();
const char* levelCurrentAuthor();
// Null when empty or when n is not a message number (map data reaches here).
const char* levelMessageText(int nMessage);
// 0-based endings; -1 is the end of the episode (also for an ending beyond
// the episode's levels).
void levelEndings(int nEpisode, int nLevel, int* pnEndingA, int* pnEndingB);
void levelFinish(int exitKind);
void levelRequestRestart();
void levelSetSecretTotal(int n);
void levelFoundSecret(int kind);
void levelResetSecrets();
void levelRequireSection(const char* section);
void levelRequireKey(const char* section, const char* key);
void levelPlayCutSceneA();
void levelPlayCutSceneB();

// The saved-game block, for the handler and for tests.  Load returns false,
// after a fatal report, when the stored episode or level is not in the table.
void levelSaveBlock(uint8_t out[kLevelsBlockSize]);
bool levelLoadBlock(const uint8_t in[kLevelsBlockSize]);
