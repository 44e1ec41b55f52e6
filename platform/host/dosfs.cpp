/*
 * Maps DOS paths, wildcards and line ends onto a host file system that tells upper from lower
 * case. DosToHost only rewrites the text of a path, and ResolvePath then looks up each component
 * on disk without regard to case. FindFiles builds on both: it resolves the folder part, then
 * filters the entries through WildMatch. SplitPath, MakePath and the two text converters work on
 * strings alone and never touch the disk. Nothing is kept between calls, so each lookup sees the
 * disk as it is then.
 */
#include "platform/dosfs.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace plt {

namespace {

// Folds only a to z, so bytes of other characters must match exactly.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// Matches * and ? without recursion by remembering only the latest star. On a mismatch that star
// takes in one more character and matching resumes behind it: for "*ab" against "aab", the star
// first takes nothing, fails at the second a, then takes one a and succeeds.
bool GlobNoCase(std::string_view p, std::string_view s) {
  size_t pi = 0, si = 0, starP = std::string_view::npos, starS = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == '?' || Upper(p[pi]) == Upper(s[si]))) {
      pi++;
      si++;
    } else if (pi < p.size() && p[pi] == '*') {
      starP = pi++;
      starS = si;
    } else if (starP != std::string_view::npos) {
      pi = starP + 1;
      si = ++starS;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') pi++;
  return pi == p.size();
}

void SplitAtDot(std::string_view s, std::string_view& base, std::string_view& ext, bool& hasDot) {
  // The last dot counts: "A.TAR.GZ" splits into "A.TAR" and "GZ".
  size_t dot = s.rfind('.');
  hasDot = dot != std::string_view::npos;
  base = hasDot ? s.substr(0, dot) : s;
  ext = hasDot ? s.substr(dot + 1) : std::string_view();
}

// Finds the on-disk name in dir matching name case-blind; exact match first.
// Empty when nothing matches.
std::string LookupNoCase(const std::string& dir, const std::string& name) {
  std::string probe = dir.empty() ? name : dir + "/" + name;
  struct stat st;
  // Uses lstat, so a symbolic link counts as present even if its target is gone.
  if (::lstat(probe.c_str(), &st) == 0) return name;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::string();
  std::vector<std::string> matches;
  while (dirent* e = ::readdir(d)) {
    if (EqualNoCase(e->d_name, name)) matches.emplace_back(e->d_name);
  }
  ::closedir(d);
  if (matches.empty()) return std::string();
  // Several names may differ only in case. Sorting makes the choice independent of the order in
  // which the folder lists them.
  std::sort(matches.begin(), matches.end());
  return matches.front();
}

}  // namespace

// Drops a drive letter and turns backslashes round: "C:\DATA\X.DAT" becomes "/DATA/X.DAT", and
// "C:X.DAT" becomes the relative "X.DAT".
std::string DosToHost(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    path.remove_prefix(2);
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string ResolvePath(std::string_view path) {
  std::string host = DosToHost(path);
  std::string result = (!host.empty() && host[0] == '/') ? "/" : "";
  // Once a component is not found, the rest are taken as written, since nothing below it can be
  // looked up. The path of a file yet to be created thus still gets the real names of its existing
  // folders.
  bool missing = false;
  size_t pos = result.size();
  while (pos < host.size()) {
    size_t slash = host.find('/', pos);
    if (slash == std::string::npos) slash = host.size();
    std::string comp = host.substr(pos, slash - pos);
    pos = slash + 1;
    // Repeated slashes collapse into one.
    if (comp.empty()) continue;
    if (!missing && comp != "." && comp != "..") {
      std::string dir = result;
      if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
      std::string found = LookupNoCase(dir, comp);
      if (found.empty())
        missing = true;
      else
        comp = found;
    }
    if (!result.empty() && result.back() != '/') result += '/';
    result += comp;
  }
  // A trailing slash in the request is kept in the result.
  if (!host.empty() && host.back() == '/' && (result.empty() || result.back() != '/')) result += '/';
  return result;
}

bool WildMatch(std::string_view pattern, std::string_view name) {
  std::string_view pb, pe, nb, ne;
  bool pDot, nDot;
  SplitAtDot(pattern, pb, pe, pDot);
  SplitAtDot(name, nb, ne, nDot);
  // A pattern without a dot matches only names without one, so "*" does not find "A.TXT". "*.*"
  // finds "README" as well, because a missing extension is compared as an empty one.
  if (!pDot) return !nDot && GlobNoCase(pb, nb);
  return GlobNoCase(pb, nb) && GlobNoCase(pe, ne);
}

std::vector<FoundFile> FindFiles(std::string_view pattern) {
  std::string host = DosToHost(pattern);
  size_t slash = host.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : host.substr(0, slash + 1);
  std::string mask = slash == std::string::npos ? host : host.substr(slash + 1);
  std::string realDir = dir.empty() ? std::string() : ResolvePath(dir);
  if (!realDir.empty() && realDir.back() != '/') realDir += '/';
  std::vector<FoundFile> out;
  // A name without wildcards that is there as given is that file, found
  // without reading a folder that may hold a million others.
  if (mask.find_first_of("*?") == std::string::npos && !mask.empty()) {
    struct stat st;
    std::string full = realDir + mask;
    // Follows links and accepts only regular files; otherwise the folder is searched, where the
    // case may differ.
    if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      out.push_back({mask, full, static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtime)});
      return out;
    }
  }
  DIR* d = ::opendir(realDir.empty() ? "." : realDir.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!WildMatch(mask, name)) continue;
    std::string full = realDir + name;
    struct stat st;
    if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    out.push_back({name, full, static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtime)});
  }
  ::closedir(d);
  // readdir promises no order, so the result is sorted by name, byte by byte.
  std::sort(out.begin(), out.end(), [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  return out;
}

// The separators stay with the parts: "C:\A\B.TXT" gives "C:", "\A\", "B" and ".TXT", which
// MakePath joins into the same path again.
PathParts SplitPath(std::string_view path) {
  PathParts parts;
  if (path.size() >= 2 && path[1] == ':') {
    parts.drive = std::string(path.substr(0, 2));
    path.remove_prefix(2);
  }
  size_t sep = path.find_last_of("\\/");
  if (sep != std::string_view::npos) {
    parts.dir = std::string(path.substr(0, sep + 1));
    path.remove_prefix(sep + 1);
  }
  size_t dot = path.rfind('.');
  if (dot != std::string_view::npos) {
    parts.ext = std::string(path.substr(dot));
    path = path.substr(0, dot);
  }
  parts.name = std::string(path);
  return parts;
}

std::string MakePath(std::string_view drive, std::string_view dir, std::string_view name, std::string_view ext) {
  std::string out(drive);
  out += dir;
  // The separator after the folder and the dot before the extension are added only where they are
  // missing, and not for an empty part.
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') out += '\\';
  out += name;
  if (!ext.empty() && ext.front() != '.') out += '.';
  out += ext;
  return out;
}

std::string TextToHost(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    // Only a CR directly before an LF is dropped; a lone CR is kept.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::string HostToText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    // Expects bare line feeds, since a CR goes in front of each LF whatever stands before it.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace plt
