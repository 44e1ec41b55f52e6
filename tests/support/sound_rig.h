// The sound modules running on a small sound archive of the test's own,
// through the null output.  Each listed id gets a descriptor of its own whose
// sample is named after it ("S" and the id), so what plays tells which id was
// asked for.  One rig at a time; it shuts sound down when it dies.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "src/sfx.h"
#include "tests/support/tempdir.h"

struct SoundRigSample {
  int32_t id;
  std::string data;     // the RAW bytes
  int32_t relVol = 255;
  int32_t pitch = 0x10000;
  int32_t format = 1;
  int32_t loopStart = -1;
};

class SoundRig {
 public:
  // Each id with 64 bytes of silence at full volume, 11025 Hz, no loop.
  explicit SoundRig(std::initializer_list<int32_t> ids);
  explicit SoundRig(const std::vector<SoundRigSample>& samples);
  ~SoundRig();
  SoundRig(const SoundRig&) = delete;
  SoundRig& operator=(const SoundRig&) = delete;

  // The ids of the running 3-D sounds, in table order.
  std::vector<int32_t> VoiceIds() const;
  // The running 3-D sound of table position i.
  const Voice3D& Voice(int i) const { return *gVoiceTable[i]; }
  // The id whose sample a sample channel holds, -1 for a free channel.
  int32_t ChannelId(int channel) const;

 private:
  void Start(const std::vector<SoundRigSample>& samples);
  TempDir dir_;
};
