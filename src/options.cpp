// The command line's option table and the network options file; the
// records and the option state they fill are in settings.cpp.
#include "src/demo.h"
#include "src/gamemenu.h"
#include "src/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/dosfs.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "src/demo.h"
#include "src/engage.h"
#include "src/heat.h"
#include "src/levels.h"
#include "src/lib/console.h"
#include "src/lib/error.h"
#include "src/lib/shown.h"
#include "src/lib/inifile.h"
#include "src/lib/switches.h"
#include "src/mpath.h"
#include "src/network.h"
#include "src/shell.h"
#include "src/tendreko.h"

// Turns command-line switches and an INI options file into the settings the rest of the program
// starts with. ParseOptions walks the switches one by one and writes into gOptions and
// gGameSettings; the file name it stores in gOptions.optionsFile is what ReadOnlineService and
// ReadNetworkOptions open later, so it has to run before them. ReadOnlineService starts the
// network service the file names. ReadNetworkOptions checks a complete set of game settings, sends
// it to the peers and requests a new game, but only when gOptions.getOpt is set. Both go through
// OpenOptionsFile, which reports a missing file or section. Errors go to ThrowError, and most
// callers then return without using the bad value.
static constexpr char kSourceName[] = "src\\options";

// ---- Command line ----------------------------------------------------------

namespace {

// Argument counts: 1 takes the rest of the word or the next word.
const SwitchEntry kOptionTable[kOptionCount + 1] = {
    {"?", kOptHelp, 0},           {"broadcast", kOptBroadcast, 0}, {"map", kOptMap, 1},
    {"masterslave", kOptMasterSlave, 0}, {"net", kOptNet, 1},   {"nodudes", kOptNoDudes, 0},
    {"playback", kOptPlayback, 1}, {"record", kOptRecord, 1},     {"robust", kOptRobust, 0},
    {"setupfile", kOptSetupFile, 1}, {"skill", kOptSkill, 1},     {"nocd", kOptNoCD, 0},
    {"8250", kOpt8250, 0},         {"ini", kOptIni, 1},           {"noaim", kOptNoAim, 0},
    {"f", kOptF, 1},               {"control", kOptControl, 1},   {"vector", kOptVector, 1},
    {"quick", kOptQuick, 0},       {"getopt", kOptGetOpt, 1},     {"auto", kOptAuto, 1},
    {"pname", kOptPName, 1},       {"noresend", kOptNoResend, 0}, {"silentaim", kOptSilentAim, 0},
    {"ten", kOptTen, 0},           {"nodemo", kOptNoDemo, 0},     {"art", kOptArt, 1},
    {"snd", kOptSnd, 1},           {"RFF", kOptRFF, 1},           {"MAXALLOC", kOptMaxAlloc, 1},
    {nullptr, 0, 0},
};

// The heap is one int32-sized arena.
constexpr int64_t kHeapLimitMax = 0x7FFFF000;

// Copies and always terminates; longer texts are cut to the field.
void CopyText(char* dest, size_t size, const char* text) {
  // The text goes through "%s" and is never the format itself, so a percent sign in a file name or
  // player name is copied as it stands.
  std::snprintf(dest, size, "%s", text);
}

// Decimal, "0x" hexadecimal or leading-0 octal; junk reads as 0.
int32_t OptionNumber(const char* text) {
  // Base 0 picks the radix from the prefix: "16" and "0x10" both give 16, while "010" gives 8.
  long long v = std::strtoll(text, nullptr, 0);
  // strtoll saturates at the 64-bit limits, so even a very long digit string ends at the int32
  // limit here instead of wrapping to a small or negative number.
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int32_t(v);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Gives the first argument of the switch just read, or null after reporting the message. Callers
// test for null and leave ParseOptions, so a missing argument is not dereferenced should
// ThrowError come back.
const char* RequiredArgument(const char* message) {
  if (gSwitchArgCount < 1) {
    ThrowError("%s", message);
    return nullptr;
  }
  return gSwitchArgs[0];
}

// Keeps the name with its path for now; ParseOptions splits it after the last switch. When several
// maps are named, the last one overwrites the others. Naming a map also turns the demos off.
void NameUserMap(const char* name) {
  CopyText(gOptions.userMapName, sizeof gOptions.userMapName, name);
  gOptions.userMap = true;
  gOptions.noDemo = true;
}

}  // namespace

// Prints the help and ends the run with status 0. The list is kept by hand apart from
// kOptionTable, and some switches, such as -f, -ten and -MAXALLOC, are not in it, so a new switch
// has to be added in both places to show up here.
void ShowUsage() {
  static const char* const kLines[] = {
      "Dreko Command-line Options:",
      "-?            This help",
      "-8250         Enforce obsolete UART I/O",
      "-auto         Automatic Network start. Implies -quick",
      "-getopt       Use network game options from file.  Implies -auto",
      "-broadcast    Set network to broadcast packet mode",
      "-masterslave  Set network to master/slave packet mode",
      "-net          Net mode game",
      "-noaim        Disable auto-aiming",
      "-nocd         Disable CD audio",
      "-nodudes      No monsters",
      "-nodemo       No Demos",
      "-robust       Robust network sync checking",
      "-skill        Set player handicap; Range:0..4; Default:2; (NOT difficulty level.)",
      "-quick        Skip Intro screens and get right to the game",
      "-pname        Override player name setting from config file",
      "-map          Specify a user map",
      "-playback     Play back a demo",
      "-record       Record a demo",
      "-art          Specify an art base file name",
      "-snd          Specify an RFF Sound file name",
      "-RFF          Specify an RFF file for Dreko game resources",
      "-ini          Specify an INI file name (default is dreko.ini)",
  };
  for (const char* line : kLines) std::printf("%s\n", line);
  plt::ExitRun(0);
}

// Handles the switches in command-line order, so for settings that several switches write, the
// later one wins. An error returns at once: the switches after it are not read and the user map's
// path is not split.
void ParseOptions() {
  ResetSwitches();
  for (;;) {
    int32_t id = NextSwitch(kOptionTable);
    if (id == -1) break;
    // A word that belongs to no switch is taken as a user map, as if it had followed -map.
    if (id == -2) {
      NameUserMap(gSwitchWord);
      continue;
    }
    if (id == -3) {
      ThrowError("Invalid argument: %s", gSwitchWord);
      return;
    }
    // Null when the switch came without an argument. Cases that need one assign arg again through
    // RequiredArgument; playback and record pass it on as it is, null included.
    const char* arg = gSwitchArgCount > 0 ? gSwitchArgs[0] : nullptr;
    switch (id) {
      case kOptHelp:
        ShowUsage();
      case kOptBroadcast:
        gOptions.netMode = kNetModeBroadcast;
        break;
      case kOptMap:
        if (!(arg = RequiredArgument("Missing argument"))) return;
        NameUserMap(arg);
        break;
      case kOptMasterSlave:
        // Master/slave mode goes with one move per packet only. After "-f 2" this switch therefore
        // selects broadcast, and in the opposite order the -f case forces the count back to 1, so
        // the pair agrees whichever comes first.
        gOptions.netMode = gOptions.movesPerPacket == 1 ? kNetModeMasterSlave : kNetModeBroadcast;
        break;
      case kOptNet:
        // The transport reads the argument itself.
        if (!RequiredArgument("Missing argument for -net parameter")) return;
        // Only type 0 is replaced; a game type that was already chosen stays.
        if (gGameSettings.gameType == 0) gGameSettings.gameType = 2;
        break;
      case kOptNoDudes:
        gGameSettings.monsters = 0;
        break;
      case kOptPlayback:
        gDemo.SetupPlayback(arg);
        break;
      case kOptRecord:
        gDemo.Create(arg);
        break;
      case kOptRobust:
        gOptions.robust = 1;
        break;
      case kOptSetupFile:
        if (!(arg = RequiredArgument("Missing argument"))) return;
        CopyText(gOptions.setupFile, sizeof gOptions.setupFile, arg);
        gOptions.setupFileNamed = true;
        break;
      case kOptSkill:
        if (!(arg = RequiredArgument("Missing argument"))) return;
        // Out-of-range values are pulled to the nearest end: 9 becomes 4, and text that is no
        // number reads as 0.
        gOptions.skill = Clamp(OptionNumber(arg), 0, 4);
        break;
      case kOptNoCD:
        gOptions.noCD = true;
        break;
      case kOpt8250:
        gOptions.uart8250 = true;
        break;
      case kOptIni:
        if (!(arg = RequiredArgument("Missing argument"))) return;
        levelSetIniName(arg);
        gOptions.noDemo = true;
        break;
      case kOptNoAim:
        gOptions.autoAim = 0;
        break;
      case kOptF: {
        if (!(arg = RequiredArgument("Missing argument"))) return;
        int32_t n = Clamp(OptionNumber(arg), 1, 4);
        // The count ends up as 1, 2 or 4: 3 is turned into 1, as is any count in master/slave
        // mode. For example, "-f 9" clamps to 4 and stays 4 in broadcast mode.
        if (gOptions.netMode == kNetModeMasterSlave || n == 3) n = 1;
        gOptions.movesPerPacket = n;
        break;
      }
      case kOptControl:  // the controller layer reads it
      case kOptVector:
        // The argument is only checked for here, so that a missing one is reported during parsing.
        if (!RequiredArgument("Missing argument")) return;
        break;
      case kOptQuick:
        break;
      case kOptGetOpt:
      case kOptAuto:
        if (!(arg = RequiredArgument("Missing argument"))) return;
        // Both switches name the options file and request the automatic start; only -getopt sets
        // the flag that makes ReadNetworkOptions take the game settings from that file.
        if (id == kOptGetOpt) gOptions.getOpt = true;
        gOptions.optionsFile = arg;
        gOptions.autoStart = true;
        if (gGameSettings.gameType == 0) gGameSettings.gameType = 2;
        break;
      case kOptPName:
        if (!(arg = RequiredArgument("Missing argument"))) return;
        CopyText(gOptions.playerName, sizeof gOptions.playerName, arg);
        gOptions.playerNameGiven = true;
        break;
      case kOptNoResend:
        gOptions.resend = 0;
        break;
      case kOptSilentAim:
        gOptions.silentAim = 1;
        break;
      case kOptTen:
        gOptions.ten = true;
        gOptions.autoStart = true;
        // Unlike -net and -auto, this sets the type whatever was chosen before.
        gGameSettings.gameType = 2;
        break;
      case kOptNoDemo:
        gOptions.noDemo = true;
        break;
      case kOptArt:
      case kOptSnd:
      case kOptRFF:
        if (!(arg = RequiredArgument("Missing argument"))) return;
        (id == kOptArt ? gOptions.artName : id == kOptSnd ? gOptions.soundArchiveName : gOptions.gameArchiveName) = arg;
        break;
      case kOptMaxAlloc: {
        if (!(arg = RequiredArgument("Missing argument"))) return;
        // In 64 bits: a large count of megabytes must not wrap.
        long long mb = std::strtoll(arg, nullptr, 10);
        // Zero, negative and non-numeric counts select the default. The limit shifted down by 20
        // is 2047, so 2046 gives 2046 << 20 = 2145386496 bytes, while 2047 and above give
        // kHeapLimitMax.
        if (mb <= 0)
          gOptions.heapLimit = kDefaultHeapLimit;
        else
          gOptions.heapLimit = mb >= (kHeapLimitMax >> 20) ? kHeapLimitMax : int64_t(mb) << 20;
        break;
      }
    }
  }
  // Done after the loop so that it applies once, to the map name that won. The drive and directory
  // move to UserPath and userMapName keeps the bare name, which is the form netGameSettingsFault
  // requires of a map sent to peers.
  if (gOptions.userMap) {
    plt::PathParts parts = plt::SplitPath(gOptions.userMapName);
    CopyText(UserPath, sizeof UserPath, (parts.drive + parts.dir).c_str());
    CopyText(gOptions.userMapName, sizeof gOptions.userMapName, parts.name.c_str());
  }
}

// ---- Network options file --------------------------------------------------

namespace {

// A file that is not there says so: the INI reader takes it for an empty one.
bool OpenOptionsFile(IniFile& ini) {
  const std::string shown = ShownName(gOptions.optionsFile);
  if (!plt::FileExists(gOptions.optionsFile)) {
    ThrowError("The network options file %s %s", shown.c_str(),
               plt::IsDirectory(gOptions.optionsFile) ? "is a folder, not a file" : "does not exist");
    return false;
  }
  if (!ini.SeekSection("options")) {
    ThrowError("Section [%s] expected in %s", "options", shown.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Starts the service named by the "Online" key, compared without regard to case. The init
// functions report failure differently: mpath and heat by a negative value, engage and TEN by any
// non-zero one, so the tests cannot be made alike.
void ReadOnlineService() {
  IniFile ini(gOptions.optionsFile.c_str());
  if (!OpenOptionsFile(ini)) return;
  char online[21];
  CopyText(online, sizeof online, ini.ReadString("options", "Online", ""));
  if (strcasecmp(online, "mpath") == 0) {
    if (mpathInit() < 0) ThrowError("Can't initailize MPATH Service.  Please check your installation.");
    // Replaces whatever count was set before, including one from -f.
    gOptions.movesPerPacket = 4;
  } else if (strcasecmp(online, "engage") == 0) {
    if (engageInit() != 0) ThrowError("Can't initailize ENGAGE Service.  Please check your installation.");
  } else if (strcasecmp(online, "commit") == 0) {
    // The external driver is the default transport.
  } else if (strcasecmp(online, "ten") == 0) {
    if (int r = tenDrekoInit(); r != 0)
      ThrowError("Error %d initializing TEN", r);
    else
      conPrintf("initialized TEN");
  } else if (strcasecmp(online, "heat") == 0) {
    if (heatInit() < 0) ThrowError("Cannot initialize the HEAT service.  Please check your installation.");
  } else {
    ThrowError("Unknown Online Service specified in %s", ShownName(gOptions.optionsFile).c_str());
  }
}

// Without getOpt it only closes the game menu. With it, the values are read, checked and published
// as one set; an error returns before anything is stored or sent, and leaves the menu open.
void ReadNetworkOptions() {
  if (gOptions.getOpt) {
    IniFile ini(gOptions.optionsFile.c_str());
    if (!OpenOptionsFile(ini)) return;
    NetGameSettings s;
    auto number = [&](const char* key, int32_t def) { return ini.ReadInt("options", key, def); };
    int32_t gameType = number("GameType", 2);
    // An explicit 0 is treated like a missing key, so it passes the range check below as type 2.
    if (gameType == 0) gameType = 2;
    int32_t episode = number("EpisodeID", 0), level = number("LevelID", 0);
    int32_t difficulty = number("GameDifficulty", 1), monsters = number("MonsterSettings", 1);
    int32_t weapons = number("WeaponSettings", 1), items = number("ItemSettings", 1);
    int32_t respawn = number("RespawnSettings", 0), userMap = number("UserMap", 0);
    // These go to every player: nothing out of range may leave this machine.
    const char* bad = nullptr;
    // The checks run on the full int32 values, before the casts to uint8_t: a GameType of 257
    // would otherwise become 1 and pass. The order matters too, as the level test indexes
    // gEpisodeInfo and is reached only once the episode is known to be in range. The episode list
    // must be loaded by now: with a count of 0 every episode is refused unless a user map is used.
    if (gameType < 1 || gameType > 3)
      bad = "GameType";
    else if (difficulty < 0 || difficulty > 4)
      bad = "GameDifficulty";
    else if (monsters < 0 || monsters > 2)
      bad = "MonsterSettings";
    else if (weapons < 0 || weapons > 255 || items < 0 || items > 255 || respawn < 0 || respawn > 255)
      bad = weapons < 0 || weapons > 255 ? "WeaponSettings" : items < 0 || items > 255 ? "ItemSettings" : "RespawnSettings";
    else if (!userMap && (episode < 0 || episode >= gEpisodeCount))
      bad = "EpisodeID";
    else if (!userMap && (level < 0 || level >= gEpisodeInfo[episode].nLevels))
      bad = "LevelID";
    if (bad) {
      ThrowError("Invalid %s in %s", bad, ShownName(gOptions.optionsFile).c_str());
      return;
    }
    s.gameType = uint8_t(gameType);
    s.episode = uint8_t(episode);
    s.level = uint8_t(level);
    s.difficulty = uint8_t(difficulty);
    s.monsters = uint8_t(monsters);
    s.weapons = uint8_t(weapons);
    s.items = uint8_t(items);
    s.respawn = uint8_t(respawn);
    s.userMap = userMap ? 1 : 0;
    // The whole value is checked: cut to the field, a longer name would name
    // another map, or hide a path beyond the cut.
    const char* mapName = ini.ReadString("options", "UserMapName", "");
    // The comparison is >= because the field also needs room for the terminator. Without a user
    // map the length is not checked, and CopyText cuts the name to fit.
    if (userMap && std::strlen(mapName) >= sizeof s.userMapName) {
      ThrowError("Invalid %s in %s", "UserMapName", ShownName(gOptions.optionsFile).c_str());
      return;
    }
    CopyText(s.userMapName, sizeof s.userMapName, mapName);
    s.reserved = 0;
    // The peers check what they receive by the same rule: a game they would
    // ignore must not start here alone.
    if (const char* fault = netGameSettingsFault(s)) {
      ThrowError("Invalid %s in %s", fault, ShownName(gOptions.optionsFile).c_str());
      return;
    }
    // Reached only when every check has passed, so a rejected file leaves the current network
    // settings alone, sends nothing and starts no game.
    gNetGameSettings = s;
    netSendGameSettings();
    gStartNewGame = 1;
  }
  gGameMenuMgr.Close();
}
