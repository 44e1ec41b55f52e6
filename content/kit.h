// The sample content kit: every file the programs and tests load, made in
// code.  Each resource kind has one Make function and one table of what it
// writes; adding a resource means adding a row (or a kind to kKinds in
// main.cpp).  Loose files go to the output folder, archive entries to the
// staging folder "rff" and to the script that zorf packs DREKO.RFF from.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace content {

using Bytes = std::vector<uint8_t>;

// Every generated file carries this time, so that archives (which store
// source times) come out the same on every run.
constexpr time_t kStampTime = 946684800;  // 2000-01-01 00:00:00 UTC

constexpr char kStagingFolder[] = "rff";
constexpr char kArchiveScript[] = "DREKO.RFS";
// The sound archive SOUNDS.RFF is staged apart, with a script of its own.
constexpr char kSoundStagingFolder[] = "snd";
constexpr char kSoundScript[] = "SOUNDS.RFS";

class Kit {
 public:
  // The archive staged in outDir/staging, packed from the script there.
  explicit Kit(std::string outDir, std::string staging = kStagingFolder, std::string script = kArchiveScript);

  const std::string& out() const { return out_; }
  const std::string& staging() const { return staging_; }

  // A file the game reads from its working folder (tables.dat, ART, INI...).
  void WriteLoose(std::string_view name, const Bytes& data);
  void WriteLooseText(std::string_view name, std::string_view text);
  // An entry of DREKO.RFF: staged as TYPE/NAME.TYPE (maps as NAME.MAP, the
  // layout zorf -x makes) and listed in the script in call order.
  // With an id >= 0 the entry is also found by that number (" as id").
  void WriteEntry(std::string_view name, std::string_view type, const Bytes& data, int32_t id = -1);
  // Lists a staged file that another writer puts in place (maps).
  void ListEntry(std::string_view name, std::string_view type, int32_t id = -1);
  // Host path of a staged entry.
  std::string StagedPath(std::string_view name, std::string_view type) const;

  // The script: one resource statement per entry, each enciphered.
  void WriteScript() const;

 private:
  std::string DosPath(std::string_view name, std::string_view type) const;

  std::string out_;
  std::string staging_;
  std::string script_;
  struct Entry {
    std::string path;  // DOS path inside the staging folder
    int32_t id;
  };
  std::vector<Entry> entries_;
};

// Sound ids the maps name (sector sounds, ambience); the sound archive
// holds their descriptors.
constexpr int32_t kSoundDoorMotor = 1;
constexpr int32_t kSoundDoorStop = 2;
constexpr int32_t kSoundSwitch = 3;
constexpr int32_t kSoundWind = 4;
constexpr int32_t kSoundHum = 5;
constexpr int32_t kSoundLiftMotor = 6;

// The virtual CD (folder kDiscFolder): track 1 is data, then one audio track
// per level in the order of DREKO.INI, the level's Track key.
constexpr char kDiscFolder[] = "CD";
constexpr int kFirstLevelTrack = 2;
// The levels of DREKO.INI.
int LevelCount();
// The cut-scene movie and its sound, loose files named by Episode1.
constexpr char kMovieName[] = "INTRO.DMV";
constexpr char kMovieSound[] = "INTRO.WAV";

// Fatal: prints the message and ends the generator with code 1.
[[noreturn]] void Fail(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Fatal when the kit's 5 x 7 font has no glyph for a character of the text,
// which would be drawn as a gap.
void CheckText(const char* text);

// The resource kinds, in the order main() makes them.
void MakeTables(Kit& kit);    // tables.dat, cosine.DAT
void MakePalettes(Kit& kit);  // PAL, PLU, FLU, TLU, gamma.DAT, RFIRE.CLU
void MakeTiles(Kit& kit);     // TILES00n.ART, SURFACE.DAT, VOXEL.DAT, SHADE.DAT
void MakeMaps(Kit& kit);      // game maps, the engine map for v2drek, the user map
void MakeSetupFile(Kit& kit); // DREKO.CFG with the configuration's defaults
void MakeEpisodes(Kit& kit);  // DREKO.INI and the user map's .DEF
void MakeSequences(Kit& kit); // SEQ, by id
void MakeSounds(Kit& sounds); // SOUNDS.RFF: SFX by id, RAW, MID
void MakeRtsFile(Kit& kit);   // DREKO.RTS, the remote ridicule sounds
void MakeDisc(Kit& kit);      // CD/TRACKnn: the virtual CD's tracks
void MakeMovie(Kit& kit);     // INTRO.DMV and INTRO.WAV
void MakeQavs(Kit& kit);      // QAV: the weapons 0..124, the choke 518, the menus' BDRIP

// Sets kStampTime on every regular file under dir; false on a failure.
bool StampTree(const std::string& dir);

}  // namespace content
