/*
 * Keeps a fixed table of named records and their handlers under one mutex, a null record marking a
 * free slot. A record is registered, found by name, then issued by its pointer.
 */
#include "platform/external_control.h"

#include <strings.h>

#include <cstring>
#include <mutex>

namespace plt {

namespace {

struct Entry {
  char name[32];
  uint8_t* record;
  ExternalHandler handler;
};

constexpr int kMaxControllers = 8;
Entry gEntries[kMaxControllers];
std::mutex gMutex;

// The caller must hold gMutex, also while it uses the entry returned.
Entry* Find(const char* name) {
  for (Entry& e : gEntries)
    if (e.record && strcasecmp(e.name, name) == 0) return &e;
  return nullptr;
}

}  // namespace

bool ExternalRegister(const char* name, uint8_t* record, ExternalHandler handler) {
  // At most 31 characters, leaving room for the ending zero that strcpy writes.
  if (!name || !*name || std::strlen(name) >= sizeof gEntries[0].name || !record) return false;
  std::lock_guard<std::mutex> lock(gMutex);
  Entry* slot = Find(name);
  for (int i = 0; !slot && i < kMaxControllers; i++)
    if (!gEntries[i].record) slot = &gEntries[i];
  if (!slot) return false;
  std::strcpy(slot->name, name);
  slot->record = record;
  slot->handler = handler;
  return true;
}

void ExternalUnregister(const char* name) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (Entry* e = Find(name)) *e = Entry{};
}

uint8_t* ExternalFind(const char* name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> lock(gMutex);
  Entry* e = Find(name);
  return e ? e->record : nullptr;
}

void ExternalIssue(uint8_t* record) {
  ExternalHandler handler = nullptr;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    for (Entry& e : gEntries)
      if (e.record == record) handler = e.handler;
  }
  // Runs with the mutex released, so a handler may call these functions itself without deadlock.
  if (handler) handler(record);
}

}  // namespace plt
