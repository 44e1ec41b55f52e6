// DOS file names on a Linux file system (the file layer, file.h, opens
// them).
//
// Paths may use '\' or '/', and may carry a drive letter, which is dropped.
// Existing files are found without regard to case, as DOS names are case-blind;
// new files are created under the name as given.  Wildcard searches match DOS
// '*' and '?' case-blind and list regular files sorted by name, so that every
// run sees the same order.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plt {

// Backslashes become slashes and a leading "X:" is dropped.
std::string DosToHost(std::string_view path);

// The host path of an existing file or directory, each component matched
// without regard to case (an exact match is preferred).  Components that do not
// exist are kept as given, so the result can also name a file to be created.
std::string ResolvePath(std::string_view path);

// DOS wildcard match of one file name, without regard to case.  The name and
// the pattern are split at their last dot; base and extension are matched
// apart, so "*.*" matches every name and "*" only names without extension.
bool WildMatch(std::string_view pattern, std::string_view name);

struct FoundFile {
  std::string name;  // the name as it is on disk, without directory
  std::string path;  // host path, usable with the file layer
  long long size = 0;
  long long time = -1;  // modification time, seconds since 1970
};

// Regular files matching the pattern's last component, in the pattern's
// directory (resolved case-blind), sorted by name.  A last component without
// wildcards that names a file exactly as given finds that file alone.
std::vector<FoundFile> FindFiles(std::string_view pattern);

struct PathParts {
  std::string drive;  // "C:" or empty
  std::string dir;    // with its trailing separator, or empty
  std::string name;
  std::string ext;    // with its dot, or empty
};
PathParts SplitPath(std::string_view path);
std::string MakePath(std::string_view drive, std::string_view dir, std::string_view name,
                     std::string_view ext);

// Text mode line ends: CR LF in files, LF in memory.
std::string TextToHost(std::string_view fileText);
std::string HostToText(std::string_view text);

}  // namespace plt
