// INI files: sections in square brackets and key=value lines, held in memory
// as a list of lines and searched without regard to case.
#pragma once

#include <cstdint>
#include <string>

class IniFile {
 public:
  // Lines longer than this are cut; the rest of such a line is skipped.
  static constexpr int32_t kMaxLineText = 255;

  struct Line {
    Line* next;
    std::string text;
  };

  struct MemoryText {};
  static constexpr MemoryText kFromMemory{};

  // A file that cannot be opened gives an empty list, without error.
  explicit IniFile(const char* fileName);
  // From a NUL-terminated text; the caller keeps the text.
  IniFile(MemoryText, const char* text);
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  // Null names the lines before the first section header.
  bool SeekSection(const char* section);
  // Searches the section the last SeekSection positioned on.
  bool SeekKey(const char* key);
  bool HasKey(const char* section, const char* key);
  // The value points into the line: valid while the object lives and the
  // line is unchanged.
  const char* ReadString(const char* section, const char* key, const char* defaultValue);
  int32_t ReadInt(const char* section, const char* key, int32_t defaultValue);

  void WriteString(const char* section, const char* key, const char* value);
  void WriteInt(const char* section, const char* key, int32_t value);
  void WriteHex(const char* section, const char* key, uint32_t value);
  void DeleteKey(const char* section, const char* key);
  void DeleteSection(const char* section);
  // Writes every line to the file name (replacing the file through a
  // temporary beside it).
  void WriteToDisk();

  const std::string& fileName() const { return fileName_; }
  const Line* firstLine() const { return head_.next == &head_ ? nullptr : head_.next; }
  const Line* endLine() const { return &head_; }

 private:
  void AddLoadedLine(const char* raw, Line*& tail);
  Line* InsertAfter(Line* where, std::string text);

  Line head_;        // head_.next is the first line; the list is circular through head_
  Line* curNode_;
  Line* prevNode_;   // the line before curNode_: writers insert after it
  const char* value_;
  std::string fileName_;
};
