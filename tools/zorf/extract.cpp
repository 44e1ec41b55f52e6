#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/dosfs.h"
#include "platform/file.h"
#include "src/lib/bytes.h"
#include "src/lib/error.h"
#include "src/lib/misc.h"
#include "src/lib/shown.h"
#include "tools/zorf/zorf.h"

static constexpr char kSourceName[] = "src\\zorf";

namespace {

constexpr uint32_t kSfxSize = 29;
constexpr uint32_t kSfxNameOffset = 20;

std::string Field(const char* field, size_t n) { return std::string(field, strnlen(field, n)); }

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// Names and types come from the archive: a file may be written under any of
// them that stays inside the output folder.
bool LeavesFolder(const std::string& s) {
  return s == ".." || s.find('/') != std::string::npos || s.find('\\') != std::string::npos;
}

bool SafeEntry(const DictEntry* h, std::string* name, std::string* type) {
  *name = Field(h->name, 8);
  *type = Field(h->type, 3);
  if (!LeavesFolder(*name) && !LeavesFolder(*type) && !(name->empty() && type->empty())) return true;
  ShownPrintf(stdout, "Warning: entry \"%s.%s\" skipped: its name would leave the folder.\n", name->c_str(),
              type->c_str());
  return false;
}

// The SFX descriptors that a data statement reproduces byte for byte: five
// numbers and a clean name, zero bytes after it up to at most the 29-byte
// layout.  *pad is the count of those zero bytes.  Any other SFX entry
// travels as a file.
bool SfxAsData(ArchiveBuilder& archive, const DictEntry* h, std::vector<uint8_t>* data, int* pad) {
  if (h->size <= kSfxNameOffset || h->size > kSfxSize) return false;
  data->assign(h->size, 0);
  if (!archive.ReadEntryData(h, data->data())) {
    ThrowError("Unable to read data for SFX\n");
    return false;
  }
  const uint8_t* raw = data->data() + kSfxNameOffset;
  size_t room = h->size - kSfxNameOffset;
  size_t n = strnlen(reinterpret_cast<const char*>(raw), room);
  if (n == room) return false;
  for (size_t i = 0; i < n; i++)
    if (raw[i] < 0x20 || raw[i] > 0x7E || raw[i] == '"') return false;
  for (size_t i = n + 1; i < room; i++)
    if (raw[i] != 0) return false;
  *pad = int(room - n - 1);
  return true;
}

bool IsType(const std::string& type, const char* t) { return type == t; }

// Where -x writes an entry and how -r names it: maps (and entries without a
// type) beside the archive's user, everything else in a folder of its type.
std::string FileName(const std::string& name, const std::string& type) {
  return type.empty() ? name : name + "." + type;
}
bool InTypeFolder(const std::string& type) { return !type.empty() && !IsType(type, "MAP"); }
std::string DosPath(const std::string& name, const std::string& type) {
  return InTypeFolder(type) ? type + "\\" + FileName(name, type) : FileName(name, type);
}

std::string Flags(const DictEntry* h) {
  std::string s;
  char buf[32];
  if (h->flags & kFlagHasId) {
    std::snprintf(buf, sizeof buf, " as %d", h->id);
    s += buf;
  }
  if (h->flags & kFlagPreload) s += ", PRELOAD";
  if (h->flags & kFlagPrelock) s += ", PRELOCK";
  return s;
}

// Why a script line naming this file would not bring the entry back as it
// is: the name must survive the tool's own reading of a file name.
const char* NotRebuildable(const DictEntry* h, const std::string& name, const std::string& type, bool asData) {
  if (h->size == 0 && !asData) return "it holds no data, and empty files are not added";
  std::string file = FileName(name, type);
  if (const char* why = UnstorableName(file)) return why;
  plt::PathParts parts = plt::SplitPath(file);
  std::string ext = parts.ext.empty() ? std::string() : parts.ext.substr(1);
  if (!parts.drive.empty() || !parts.dir.empty() || Upper(parts.name).substr(0, 8) != name ||
      Upper(ext).substr(0, 3) != type)
    return "its name does not read back as it is stored";
  return nullptr;
}

// An output folder, listed once: the files already in it found without
// regard to case, so that no name is looked up on disk one by one.
class Folder {
 public:
  // host: the folder's path with its trailing '/', or empty for the current one.
  void Load(const std::string& host) {
    host_ = host;
    for (const plt::DirectoryEntry& e : plt::ListDirectory(host.empty() ? "." : host)) {
      auto [it, added] = existing_.emplace(Upper(e.name), e.name);
      // Of names that differ only in case the same name exactly is found
      // first, else the first in order, as the file layer's lookup does.
      if (!added && e.name < it->second) it->second = e.name;
      exact_.insert(e.name);
    }
  }
  // The host path for a file of this name: an existing file whose name
  // differs only in case is written over, as DOS names are case-blind.
  std::string PathOf(const std::string& name) const {
    if (existing_.empty() || exact_.count(name)) return host_ + name;
    auto it = existing_.find(Upper(name));
    return host_ + (it == existing_.end() ? name : it->second);
  }

 private:
  std::string host_;
  std::unordered_set<std::string> exact_;
  std::unordered_map<std::string, std::string> existing_;  // upper case to the name on disk
};

enum class WriteResult { kOk, kCreate, kWrite };

// Writes one extracted file.  No flush to disk per file: the archive still
// holds the data, and thousands of entries must not cost thousands of disk
// syncs.
WriteResult WriteExtracted(ArchiveBuilder& archive, const std::string& hostPath, const DictEntry* h) {
  plt::AtomicWriter out;
  out.CreateInPlaceWhenNew();
  if (!out.OpenResolved(hostPath)) return WriteResult::kCreate;
  out.SkipSync();
  out.SetModifiedTime(h->time);
  bool ok = archive.CopyEntryData(h, [&out](const uint8_t* data, int64_t n) { return out.Write(data, size_t(n)); });
  if (!ok) {
    out.Abort();
    return WriteResult::kWrite;
  }
  return out.Commit() ? WriteResult::kOk : WriteResult::kWrite;
}

}  // namespace

bool ExtractScript(ArchiveBuilder& archive) {
  if (!archive.Existed() && archive.count == 0) {
    ShownPrintf(stdout, "ERROR: %s does not exist\n", archive.m_archivePath);
    return false;
  }
  // The script goes beside the files that -x writes, in the current folder,
  // named after the archive.
  char path[kMaxArchivePath];
  std::snprintf(path, sizeof path, "%s", plt::SplitPath(archive.m_archivePath).name.c_str());
  ReplaceExtension(path, int32_t(sizeof path), ".RFS");
  ShownPrintf(stdout, "Creating Script file %s\n", path);

  std::string text;
  auto line = [&text](const std::string& s) { text += s + "\r\n"; };
  line("// Resource script file generated by ZORF script extractor");
  line("// Rebuild with: ZORF archive @script, the files from -x beside it");
  line("");
  line(" // SFX data format");
  line(" //    int    relVol;      volume, 0-255");
  line(" //    int    pitch;       pitch change (fixed point)");
  line(" //    int    pitchrange;  range of random pitch (fixed point)");
  line(" //    int    format;      format of audio 1=11025 5=22050");
  line(" //    int    loopStart;   loop position (-1 means no looping)");
  line(" //    char   rawName[9];  name of RAW resource");
  line("");
  std::vector<uint8_t> data;
  std::set<std::string> named;
  // A build finds an entry with an id by type and id: a second one would
  // replace the first.
  std::set<std::pair<std::string, int32_t>> ids;
  bool complete = true;
  for (int32_t i = 0; i < archive.count; i++) {
    DictEntry* h = &archive.dict[i];
    std::string name = Field(h->name, 8), type = Field(h->type, 3);
    int pad = 0;
    bool asData = IsType(type, "SFX") && SfxAsData(archive, h, &data, &pad);
    const char* why = NotRebuildable(h, name, type, asData);
    if (!why && !named.insert(FileName(name, type)).second) why = "another entry has the same name";
    if (!why && (h->flags & kFlagHasId) && !ids.insert({type, h->id}).second)
      why = "another entry has the same type and id";
    if (why) {
      ShownPrintf(stdout, "ERROR: entry \"%s.%s\" cannot be rebuilt from a script: %s.\n", name.c_str(), type.c_str(),
                  why);
      complete = false;
      continue;
    }
    if (asData) {
      char buf[256];
      const uint8_t* p = data.data();
      std::snprintf(buf, sizeof buf, "%d, 0x%X, 0x%X, %d, %d, \"%s\"", GetLE32s(p), GetLE32(p + 4), GetLE32(p + 8),
                    GetLE32s(p + 12), GetLE32s(p + 16), reinterpret_cast<const char*>(p + kSfxNameOffset));
      // Zero bytes after the name: numbers give four, empty strings one.
      std::string tail;
      for (; pad >= 4; pad -= 4) tail += ", 0";
      for (; pad > 0; pad--) tail += ", \"\"";
      line("data \"" + name + "." + type + "\"" + Flags(h) + ":\t" + buf + tail + ";");
    } else {
      line("resource \"" + DosPath(name, type) + "\"" + Flags(h) + ";");
    }
  }
  line("// end of generated file");
  line("");
  std::string error;
  if (!plt::WriteFileAtomic(path, text.data(), text.size(), &error)) {
    std::printf("ERROR: Can't Create Script file\n");
    return false;
  }
  return complete;
}

bool ExtractFiles(ArchiveBuilder& archive) {
  if (!archive.Existed() && archive.count == 0) {
    ShownPrintf(stdout, "ERROR: %s does not exist\n", archive.m_archivePath);
    return false;
  }
  std::printf("Extracting files\n");
  std::vector<uint8_t> data;
  Folder here;
  here.Load("");
  // The type folders, resolved and listed at their first entry.
  std::map<std::string, Folder> folders;
  bool complete = true;
  for (int32_t i = 0; i < archive.count; i++) {
    DictEntry* h = &archive.dict[i];
    std::string name, type;
    if (!SafeEntry(h, &name, &type)) {
      complete = false;
      continue;
    }
    // Descriptors that the script states as data need no file.
    int pad = 0;
    if (IsType(type, "SFX") && SfxAsData(archive, h, &data, &pad)) continue;
    std::string host;
    if (InTypeFolder(type)) {
      auto it = folders.find(type);
      if (it == folders.end()) {
        std::string dir = here.PathOf(type);
        if (!plt::PathExists(dir)) plt::MakeDirectory(dir);
        it = folders.emplace(type, Folder()).first;
        it->second.Load(dir + "/");
      }
      host = it->second.PathOf(FileName(name, type));
    } else {
      host = here.PathOf(FileName(name, type));
    }
    std::string dos = DosPath(name, type);
    ShownPrintf(stdout, "Writing %s\n", dos.c_str());
    WriteResult result = WriteExtracted(archive, host, h);
    if (result == WriteResult::kCreate) {
      std::printf("ERROR: Can't Create data file\n");
      return false;
    }
    if (result == WriteResult::kWrite) {
      ShownPrintf(stdout, "error writing file %s (out of drive space?)\n", dos.c_str());
      return false;
    }
  }
  std::printf("Done Writing data Files\n");
  std::printf("Rebuild the archive with the script that -r writes.\n");
  return complete;
}
