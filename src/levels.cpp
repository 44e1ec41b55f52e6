/*
 * Fills one table of episodes and levels from the INI file, marks one entry as current in
 * gGameSettings, and decides what follows when a level ends. The order is levelOpenIni, then
 * levelReadEpisodes, which wipes the table, then levelReadUserMap, which replaces or appends a
 * single level. levelMakeCurrent copies an entry's map, song and track into gGameSettings, and the
 * title, author and message getters find the entry again through the numbers stored there.
 * levelFinish leaves its choice in gNextLevel and in flag bits.
 */
#include "src/levels.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dosfs.h"
#include "platform/file.h"
#include "src/asound.h"
#include "src/db.h"
#include "src/lib/bytes.h"
#include "src/lib/error.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/sound.h"

static constexpr char kSourceName[] = "src\\levels";

EpisodeInfo gEpisodeInfo[kMaxEpisodes];
IniFile* gEpisodeIni = nullptr;
int32_t gEpisodeCount = 0;
int32_t gNextLevel = 0;

namespace {

std::string gIniName = "DREKO.INI";

// Cuts the text to the field.
void CopyText(char* dest, size_t size, const char* src) {
  // The size must be at least 1. A 40-character text in a 32-byte field becomes 31 characters and
  // a terminator. The tail is zeroed so that nothing of a longer earlier text stays in the record.
  if (!src) src = "";
  size_t n = std::strlen(src);
  if (n >= size) n = size - 1;
  std::memcpy(dest, src, n);
  std::memset(dest + n, 0, size - n);
}

// section null reads the keys before the first section (.DEF files).
void ReadLevelKeys(IniFile& ini, const char* section, LevelInfo* pLevel) {
  CopyText(pLevel->title, sizeof pLevel->title, ini.ReadString(section, "Title", pLevel->mapFile));
  CopyText(pLevel->author, sizeof pLevel->author, ini.ReadString(section, "Author", ""));
  CopyText(pLevel->song, sizeof pLevel->song, ini.ReadString(section, "Song", ""));
  pLevel->cdTrack = ini.ReadInt(section, "Track", -1);
  pLevel->endingA = ini.ReadInt(section, "EndingA", -1);
  pLevel->endingB = ini.ReadInt(section, "EndingB", -1);
  pLevel->fog = uint8_t(ini.ReadInt(section, "Fog", 0));
  pLevel->weather = uint8_t(ini.ReadInt(section, "Weather", 0));
  for (int i = 0; i < kMaxMessages; i++) {
    char key[16];
    std::snprintf(key, sizeof key, "Message%d", i + 1);
    CopyText(pLevel->messages[i], sizeof pLevel->messages[i], ini.ReadString(section, key, ""));
  }
}

// A value of 0 names a sound file instead of a sound number.
void ReadCutWave(IniFile& ini, const char* section, const char* key, int32_t* pWave, char* name, size_t size) {
  *pWave = ini.ReadInt(section, key, -1);
  // The key is read a second time as text here. A missing key gives -1 and so clears the name.
  if (*pWave == 0)
    CopyText(name, size, ini.ReadString(section, key, ""));
  else
    std::memset(name, 0, size);
}

bool ValidLevel(int nEpisode, int nLevel) {
  return nEpisode >= 0 && nEpisode < gEpisodeCount && nLevel >= 0 && nLevel < gEpisodeInfo[nEpisode].nLevels;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

class LevelsSave : public SaveHandler {
 public:
  LevelsSave() : SaveHandler(SaveBlock::Levels) {}
  void Load() override {
    uint8_t block[kLevelsBlockSize];
    ReadBytes(block, kLevelsBlockSize);
    levelLoadBlock(block);
  }
  void Save() override {
    uint8_t block[kLevelsBlockSize];
    levelSaveBlock(block);
    WriteBytes(block, kLevelsBlockSize);
  }
};
LevelsSave gLevelsSave;

}  // namespace

void levelSetIniName(const char* name) { gIniName = name ? name : ""; }

const char* levelIniName() { return gIniName.c_str(); }

// Replaces the open INI only once the new file is known to exist, so a failed call leaves
// gEpisodeIni as it was. After success, pointers to the former IniFile dangle.
void levelOpenIni() {
  if (!plt::FileExists(gIniName.c_str())) {
    ThrowError("Initialization: %s does not exist\n           Please reinstall\n", gIniName.c_str());
    return;
  }
  delete gEpisodeIni;
  gEpisodeIni = new IniFile(gIniName.c_str());
}

void levelRequireSection(const char* section) {
  if (section == nullptr || !gEpisodeIni || !gEpisodeIni->SeekSection(section))
    ThrowError("Section [%s] expected in DREKO.INI", section ? section : "");
}

void levelRequireKey(const char* section, const char* key) {
  dassert(section != NULL);
  if (!gEpisodeIni || !gEpisodeIni->HasKey(section, key))
    ThrowError("Key %s expected in section [%s] of DREKO.INI", key, section);
}

// Episodes and maps are numbered without gaps: the scan ends at the first missing section or key,
// so with Episode1, Episode2 and Episode4 in the file the count is 2. Without an open INI the
// table is left empty and the titles are still collected.
void levelReadEpisodes() {
  std::memset(gEpisodeInfo, 0, sizeof gEpisodeInfo);
  gEpisodeCount = 0;
  IniFile* ini = gEpisodeIni;
  for (int a = 0; ini && a < kEpisodesRead; a++) {
    char section[16];
    std::snprintf(section, sizeof section, "Episode%d", a + 1);
    if (!ini->SeekSection(section)) break;
    EpisodeInfo* pEpisode = &gEpisodeInfo[a];
    CopyText(pEpisode->title, sizeof pEpisode->title, ini->ReadString(section, "Title", section));
    CopyText(pEpisode->cutSceneA, sizeof pEpisode->cutSceneA, ini->ReadString(section, "CutSceneA", ""));
    ReadCutWave(*ini, section, "CutWavA", &pEpisode->cutWavA, pEpisode->cutWavAName, sizeof pEpisode->cutWavAName);
    CopyText(pEpisode->cutSceneB, sizeof pEpisode->cutSceneB, ini->ReadString(section, "CutSceneB", ""));
    ReadCutWave(*ini, section, "CutWavB", &pEpisode->cutWavB, pEpisode->cutWavBName, sizeof pEpisode->cutWavBName);
    pEpisode->flags = ini->ReadInt(section, "DrekoBathOnly", 0) & 1;
    int32_t cutLevel = ini->ReadInt(section, "CutSceneALevel", 0);
    // The level is stored less one in bits 1-4: CutSceneALevel 3 gives 2, which adds 4 to flags.
    // Level 1 gives 0, the same bits as a missing key. The test skips 0, which would otherwise
    // wrap to 15.
    if (cutLevel & 15) pEpisode->flags |= ((cutLevel - 1) & 15) << 1;
    int k = 0;
    for (; k < kMaxLevels; k++) {
      char key[16];
      std::snprintf(key, sizeof key, "Map%d", k + 1);
      if (!ini->HasKey(section, key)) break;
      // The value points into the INI's line; copy before the next lookup.
      std::string levelSection = ini->ReadString(section, key, "");
      levelRequireSection(levelSection.c_str());
      LevelInfo* pLevel = &pEpisode->levels[k];
      CopyText(pLevel->mapFile, sizeof pLevel->mapFile, levelSection.c_str());
      ReadLevelKeys(*ini, levelSection.c_str(), pLevel);
    }
    pEpisode->nLevels = k;
    gEpisodeCount = a + 1;
  }
  menuCollectLevelTitles();
}

// Builds a level record from the .DEF file beside the map under UserPath and selects it as
// current. Call it after levelReadEpisodes, whose wipe would remove the record.
void levelReadUserMap(const char* mapName) {
  // A peer or the command line names the map: keep only its file name.
  plt::PathParts name = plt::SplitPath(mapName ? mapName : "");
  plt::PathParts base = plt::SplitPath(std::string(UserPath) + name.name + name.ext);
  std::string defPath = plt::MakePath(base.drive, base.dir, base.name, ".DEF");
  IniFile ini(defPath.c_str());

  int32_t e = Clamp(ini.ReadInt(nullptr, "Episode", 0), 0, kEpisodesRead - 1);
  EpisodeInfo* pEpisode = &gEpisodeInfo[e];
  // Without a Level key the map is appended. With 3 levels, Level 9 also ends up in slot 3 and the
  // count becomes 4. A full episode of 16 clamps to slot 15, which is below nLevels, so the last
  // level is replaced and the array can't overrun.
  int32_t l = Clamp(ini.ReadInt(nullptr, "Level", pEpisode->nLevels), 0, kMaxLevels - 1);
  if (l >= pEpisode->nLevels) {
    if (pEpisode->nLevels == 0) std::snprintf(pEpisode->title, sizeof pEpisode->title, "Episode %d", e);
    // Episodes in between stay empty but must count, or the new one is out of reach.
    if (gEpisodeCount < e + 1) gEpisodeCount = e + 1;
    l = pEpisode->nLevels;
    pEpisode->nLevels++;
  }
  LevelInfo* pLevel = &pEpisode->levels[l];
  // A replaced level's old contents are wiped first. mapFile is then set before ReadLevelKeys,
  // which needs it as the fallback title.
  std::memset(pLevel, 0, sizeof *pLevel);
  std::string mapPath = plt::MakePath(base.drive, base.dir, base.name, ".MAP");
  CopyText(pLevel->mapFile, sizeof pLevel->mapFile, mapPath.c_str());
  ReadLevelKeys(ini, nullptr, pLevel);

  gGameSettings.episode = e;
  gGameSettings.level = l;
  gGameSettings.mapCRC = int32_t(dbProbeMapFile(pLevel->mapFile));
  CopyText(gGameSettings.mapFile, sizeof gGameSettings.mapFile, pLevel->mapFile);
  menuCollectLevelTitles();
}

LevelInfo* levelRecordAt(int nEpisode, int nLevel) {
  dassert(nEpisode >= 0 && nEpisode < gEpisodeCount);
  EpisodeInfo* pEpisodeInfo = &gEpisodeInfo[nEpisode];
  dassert(nLevel >= 0 && nLevel < pEpisodeInfo->nLevels);
  return &pEpisodeInfo->levels[nLevel];
}

LevelInfo* levelFileNameAt(int nEpisode, int nLevel) { return levelRecordAt(nEpisode, nLevel); }

bool levelMakeCurrent(int nEpisode, int nLevel) {
  // Checked before levelRecordAt so that bad numbers give a report and leave gGameSettings
  // untouched, where levelRecordAt would assert.
  if (!ValidLevel(nEpisode, nLevel)) {
    ThrowError("Level %d of episode %d does not exist", nLevel, nEpisode);
    return false;
  }
  LevelInfo* pLevel = levelRecordAt(nEpisode, nLevel);
  gGameSettings.episode = nEpisode;
  gGameSettings.level = nLevel;
  CopyText(gGameSettings.mapFile, sizeof gGameSettings.mapFile, pLevel->mapFile);
  gGameSettings.mapCRC = int32_t(dbProbeMapFile(pLevel->mapFile));
  CopyText(gGameSettings.song, sizeof gGameSettings.song, pLevel->song);
  gGameSettings.cdTrack = pLevel->cdTrack;
  return true;
}

// Gives null rather than asserting when the settings name no existing level, and the getters below
// pass that on.
static const LevelInfo* CurrentLevel() {
  if (!ValidLevel(gGameSettings.episode, gGameSettings.level)) return nullptr;
  return &gEpisodeInfo[gGameSettings.episode].levels[gGameSettings.level];
}

const char* levelCurrentTitle() {
  const LevelInfo* pLevel = CurrentLevel();
  return pLevel && pLevel->title[0] ? pLevel->title : nullptr;
}

const char* levelCurrentAuthor() {
  const LevelInfo* pLevel = CurrentLevel();
  return pLevel && pLevel->author[0] ? pLevel->author : nullptr;
}

const char* levelMessageText(int nMessage) {
  if (nMessage < 0 || nMessage >= kMaxMessages) return nullptr;
  const LevelInfo* pLevel = CurrentLevel();
  return pLevel && pLevel->messages[nMessage][0] ? pLevel->messages[nMessage] : nullptr;
}

void levelEndings(int nEpisode, int nLevel, int* pnEndingA, int* pnEndingB) {
  dassert(pnEndingA != NULL && pnEndingB != NULL);
  LevelInfo* pLevel = levelRecordAt(nEpisode, nLevel);
  // With 8 levels, an ending of 3 becomes 2, while 0, -1 and 9 all become -1.
  int32_t nLevels = gEpisodeInfo[nEpisode].nLevels;
  // An ending past the episode's last level ends the episode.
  auto zeroBased = [nLevels](int32_t n) { return n > 0 && n <= nLevels ? n - 1 : -1; };
  *pnEndingA = zeroBased(pLevel->endingA);
  *pnEndingB = zeroBased(pLevel->endingB);
}

// Exit kind 0 follows endingA and kind 1 follows endingB; other values only set kLevelOver. A
// following level goes into gNextLevel while gGameSettings.level keeps the finished one. When none
// follows, gNextLevel keeps its old value and level returns to 0.
void levelFinish(int exitKind) {
  uint32_t& flags = gGameSettings.levelFlags;
  flags |= kLevelOver;
  int endingA, endingB;
  levelEndings(gGameSettings.episode, gGameSettings.level, &endingA, &endingB);
  const EpisodeInfo* pEpisode = &gEpisodeInfo[gGameSettings.episode];
  if (exitKind == 0) {
    if (endingA == -1) {
      if (pEpisode->cutSceneB[0]) flags |= kPlayCutSceneB;
      flags |= kEpisodeOver;
      gGameSettings.level = 0;
    } else {
      gNextLevel = endingA;
    }
  } else if (exitKind == 1) {
    if (endingB == -1) {
      if (gGameSettings.episode + 1 < gEpisodeCount) {
        if (pEpisode->cutSceneB[0]) flags |= kPlayCutSceneB;
        flags |= kEpisodeOver;
      }
      gGameSettings.level = 0;
    } else {
      gNextLevel = endingB;
    }
  }
}

void levelRequestRestart() {
  // Going through levelMakeCurrent refreshes the map name, mapCRC, song and track from the table,
  // and the start flag is set only if the level still exists.
  if (levelMakeCurrent(gGameSettings.episode, gGameSettings.level)) gStartNewGame = 1;
}

void levelSetSecretTotal(int n) { gSecretTally.SetTotal(n); }

void levelFoundSecret(int kind) { gSecretTally.Discover(kind); }

void levelResetSecrets() { gSecretTally.Reset(); }

// Clears the request bit first, so one request plays the scene once, and stops all sound before
// the movie starts. A wave of 0 selects the sound file by name; other values, -1 included, go to
// moviePlay as they are.
static void PlayCutScene(uint32_t flag, const char* movie, int32_t wave, const char* waveName) {
  gGameSettings.levelFlags &= ~flag;
  sndHaltSong();
  sndStopAll();
  sfxStopAll();
  ambientStopAll();
  if (wave == 0)
    moviePlayWithAudioFile(movie, waveName);
  else
    moviePlay(movie, wave);
  scrApplyPalette();
  viewSetWindowSize(0);
  creditsClearScreen();
}

void levelPlayCutSceneA() {
  const EpisodeInfo& e = gEpisodeInfo[gGameSettings.episode];
  PlayCutScene(kPlayCutSceneA, e.cutSceneA, e.cutWavA, e.cutWavAName);
}

void levelPlayCutSceneB() {
  const EpisodeInfo& e = gEpisodeInfo[gGameSettings.episode];
  PlayCutScene(kPlayCutSceneB, e.cutSceneB, e.cutWavB, e.cutWavBName);
}

// Layout: gNextLevel in bytes 0-3, a fixed word in 4-5, the settings from 6, then gGameStarted and
// a zero byte. levelLoadBlock relies on the same offsets but skips the fixed word and the last
// byte.
void levelSaveBlock(uint8_t out[kLevelsBlockSize]) {
  PutLE32(out, uint32_t(gNextLevel));
  PutLE16(out + 4, 0xFFFF);
  GameSettingsWrite(gGameSettings, out + 6);
  out[6 + kGameSettingsSize] = gGameStarted;
  out[7 + kGameSettingsSize] = 0;
}

bool levelLoadBlock(const uint8_t in[kLevelsBlockSize]) {
  // Decoded into a local and checked before any global changes, so a refused block leaves the
  // running state alone. The episode table must be filled before loading. gNextLevel is tested
  // against the saved episode, not the current one.
  GameSettings settings;
  GameSettingsRead(&settings, in + 6);
  int32_t nextLevel = int32_t(GetLE32(in));
  if (!ValidLevel(settings.episode, settings.level) ||
      (nextLevel != 0 && (nextLevel < 0 || nextLevel >= gEpisodeInfo[settings.episode].nLevels))) {
    ThrowError("Saved game names level %d of episode %d, which does not exist", settings.level, settings.episode);
    return false;
  }
  gNextLevel = nextLevel;
  gGameSettings = settings;
  gGameStarted = in[6 + kGameSettingsSize];
  return true;
}
