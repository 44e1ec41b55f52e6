// The episode INI and the user map's definition file.
#include <string>
#include <vector>

#include "content/kit.h"

namespace content {

namespace {

struct LevelDef {
  const char* map;  // section name and map file name
  const char* title;
  const char* song;
  int endingA, endingB;  // level numbers from 1, -1 none
  const char* message;
  int weather = 0;
};

struct EpisodeDef {
  const char* title;
  std::vector<LevelDef> levels;
};

const EpisodeDef kEpisodes[] = {
    {"Test Episode",
     {{"E1M1", "First Room", "TEST", 2, -1, "Hello"},
      {"E1M2", "Feature Map", "", -1, -1, "The switch opens the door"}}},
    {"Geometry",
     {{"TWOROOMS", "Two Rooms", "", 2, -1, ""},
      {"SLOPE", "Sloped Floor", "", 3, -1, ""},
      {"SKY", "Open Sky", "", 4, -1, ""},
      {"DOORLIFT", "Door and Lift", "", 5, -1, ""},
      {"BOXROOM", "Converted Box", "", -1, -1, "Converted by v2drek"}}},
    {"Effects", {{"EFFECTS", "World Effects", "", -1, -1, "Rain falls in the yard", 1}}},
    {"Actors", {{"ACTORS", "Things in Motion", "", -1, -1, "The belt carries a crate into the hall"}}},
    {"Monsters", {{"ARENA", "The Menagerie", "", -1, -1, "Each door holds a monster"}}},
};

// The kit's levels that "-map" starts as the episodes have them.
const char* const kUserMapDefs[] = {"E1M1", "ARENA"};

// A level's keys, as the INI's section and a user map's .DEF hold them.
std::string LevelKeys(const LevelDef& l, int track) {
  std::string text;
  text += std::string("Title=") + l.title + "\n";
  text += "Author=Content kit\n";
  if (*l.song) text += std::string("Song=") + l.song + "\n";
  text += "Track=" + std::to_string(track) + "\n";
  text += "EndingA=" + std::to_string(l.endingA) + "\n";
  if (l.endingB != -1) text += "EndingB=" + std::to_string(l.endingB) + "\n";
  if (*l.message) text += std::string("Message1=") + l.message + "\n";
  if (l.weather) text += "Weather=" + std::to_string(l.weather) + "\n";
  return text;
}

std::string Ini() {
  std::string text = "; Episodes of the sample content kit\n";
  int e = 1;
  for (const EpisodeDef& ep : kEpisodes) {
    text += "[Episode" + std::to_string(e) + "]\n";
    text += std::string("Title=") + ep.title + "\n";
    // Nothing plays an episode's cut scene yet; the first names the kit's movie.
    if (e++ == 1) text += std::string("CutSceneA=") + kMovieName + "\nCutWavA=" + kMovieSound + "\n";
    int k = 1;
    for (const LevelDef& l : ep.levels) text += "Map" + std::to_string(k++) + "=" + l.map + "\n";
    text += "\n";
  }
  int track = kFirstLevelTrack;
  for (const EpisodeDef& ep : kEpisodes) {
    for (const LevelDef& l : ep.levels) text += std::string("[") + l.map + "]\n" + LevelKeys(l, track++) + "\n";
  }
  return text;
}

}  // namespace

int LevelCount() {
  int n = 0;
  for (const EpisodeDef& ep : kEpisodes) n += int(ep.levels.size());
  return n;
}

void MakeEpisodes(Kit& kit) {
  kit.WriteLooseText("DREKO.INI", Ini());
  // "-map NAME" reads the map as a user map: its .DEF puts it where the
  // episode has it, with its title, song and CD track.
  for (const char* map : kUserMapDefs) {
    int track = kFirstLevelTrack, e = 0;
    bool found = false;
    for (const EpisodeDef& ep : kEpisodes) {
      int l = 0;
      for (const LevelDef& level : ep.levels) {
        if (std::string(level.map) == map) {
          kit.WriteLooseText(std::string(map) + ".DEF", "Episode=" + std::to_string(e) + "\nLevel=" +
                                                            std::to_string(l) + "\n" + LevelKeys(level, track));
          found = true;
        }
        l++;
        track++;
      }
      e++;
    }
    if (!found) Fail("no level plays the map %s", map);
  }
  kit.WriteLooseText("USERMAP.DEF",
                     "Episode=0\n"
                     "Level=2\n"
                     "Title=User Room\n"
                     "Author=Content kit\n"
                     "Fog=1\n"
                     "Message1=A user map\n");
}

}  // namespace content
