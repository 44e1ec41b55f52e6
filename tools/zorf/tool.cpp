#include <cstdio>
#include <cstring>

#include "platform/args.h"
#include "platform/exit.h"
#include "src/lib/error.h"
#include "src/lib/misc.h"
#include "src/lib/qheap.h"
#include "src/lib/switches.h"
#include "tools/zorf/script.h"
#include "tools/zorf/zorf.h"

static constexpr char kSourceName[] = "src\\zorf";

namespace {

enum {
  kSwitchHelp,
  kSwitchQuiet,
  kSwitchAdd,
  kSwitchFreshen,
  kSwitchUpdate,
  kSwitchV,
  kSwitchDefine,
  kSwitchExtract,
  kSwitchScript,
  kSwitchNoEncrypt,
};

const SwitchEntry kSwitches[] = {
    {"?", kSwitchHelp, 0},     {"Q", kSwitchQuiet, 0},  {"A", kSwitchAdd, 0},         {"F", kSwitchFreshen, 0},
    {"U", kSwitchUpdate, 0},   {"V", kSwitchV, 0},      {"D", kSwitchDefine, 1},      {"x", kSwitchExtract, 1},
    {"r", kSwitchScript, 0},   {"NOE", kSwitchNoEncrypt, 0}, {nullptr, 0, 0},
};

// The heap holds only the dictionary and its indexes (entry data is copied
// through a buffer of its own): it starts small and the archive builder
// moves the dictionary into a larger one as it grows.
constexpr int32_t kStartHeapSize = 4 << 20;

}  // namespace

void PrintUsage() {
  std::printf("Syntax:");
  std::printf("  ZORF filename[.rff] [commands]\n");
  std::printf("-a filenames  Add files\n");
  std::printf("-f filenames  Freshen. Only replaces newer files\n");
  std::printf("-q            Force quiet archival\n");
  std::printf("-u filenames  Update. Add or replace newer files\n");
  std::printf("-x            Extract data files\n");
  std::printf("-r            Extract Script file\n");
  std::printf("-d<name>      Define a name for use by %%ifdef in script file.\n");
  std::printf("-?            This help\n");
  std::printf("\nYou can specify a script file by @filename[.RFS] for any command.\n");
  std::printf("\n");
}

void ProcessCommandLine() {
  for (;;) {
    int result = NextSwitch(kSwitches);
    switch (result) {
      case -1:
        return;
      case -3:
        ThrowError("Invalid argument: %s", gSwitchWord);
        return;
      case -2:
        if (!gArchive.IsOpen())
          gArchive.OpenArchive(gSwitchWord);
        else if (gSwitchWord[0] == '@')
          ParseScript(gSwitchWord + 1);
        else
          gArchive.AddFiles(gSwitchWord, 0, 0);
        break;
      case kSwitchHelp:
        PrintUsage();
        std::fflush(stdout);
        plt::ExitRun(0);
      case kSwitchQuiet:
        gVerbose = 0;
        break;
      case kSwitchAdd:
        gMode = kModeAdd;
        break;
      case kSwitchFreshen:
        gMode = kModeFreshen;
        break;
      case kSwitchUpdate:
        gMode = kModeUpdate;
        break;
      case kSwitchDefine:
        AddCmdLineDefine(std::strlen(gSwitchWord) > 2 ? gSwitchWord + 2 : "", 1);
        break;
      case kSwitchExtract:
        gMode = kModeExtractFiles;
        break;
      case kSwitchScript:
        gMode = kModeExtractScript;
        break;
      default:
        break;
    }
  }
}

int zorfMain(int argc, char** argv) {
  plt::SetArgs(argc, argv);
  std::printf("ZORF  RFF resource archive tool\n");
  std::printf("Builds, updates and unpacks resource archives.\n\n");
  if (argc < 2) {
    PrintUsage();
    return 0;
  }
  if (!Resource::heap) ArchiveMakeHeap(kStartHeapSize);
  SortKeywords();
  ProcessCommandLine();
  bool ok = true;
  if (gMode == kModeExtractFiles || gMode == kModeExtractScript) {
    if (!gArchive.IsOpen()) {
      ThrowError("Must specify archive");
      return 1;
    }
    ok = gMode == kModeExtractFiles ? ExtractFiles(gArchive) : ExtractScript(gArchive);
  }
  if (gArchive.m_dirty) {
    gArchive.CopyUnchangedResources();
    if (!gArchive.WriteDictionary()) return 1;
    std::printf("New RFF written.\n");
  }
  // The archive holds what could be added; missing inputs and script errors
  // still fail the run so that a build notices.
  if (gArchive.m_missingFiles > 0 || gScriptErrors > 0) return 1;
  return ok ? 0 : 1;
}
