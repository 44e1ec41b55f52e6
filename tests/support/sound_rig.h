// The sound modules running on a small sound archive of the test's own,
// through the null output (optionally captured to a WAV file).  Each listed
// id gets a descriptor of its own whose sample is named after it ("S" and the
// id), so what plays tells which id was asked for.  One rig at a time; it
// shuts sound down and empties the sound archive when it dies.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "src/sfx.h"
#include "tests/support/rff_writer.h"
#include "tests/support/tempdir.h"
#include "tests/support/wav_capture.h"

struct SoundRigSample {
  int32_t id;
  std::string data;  // the RAW bytes
  int32_t relVol = 255;
  int32_t pitch = 0x10000;
  int32_t format = 1;
  int32_t loopStart = -1;
};

struct SoundRigOptions {
  int32_t fxDevice = 0;
  int32_t musicDevice = -1;
  int32_t mixRate = 11000;
  int32_t voices = 32;
  int32_t channels = 2;
  bool networkGame = false;
  bool slowSerial = false;
  bool capture = false;  // the mix goes to a WAV file that Finish reads
  std::vector<RffTestEntry> entries;  // more archive entries: songs, waves
};

class SoundRig {
 public:
  // Each id with 64 bytes of silence at full volume, 11025 Hz, no loop.
  explicit SoundRig(std::initializer_list<int32_t> ids);
  explicit SoundRig(const std::vector<SoundRigSample>& samples, const SoundRigOptions& options = {});
  ~SoundRig();
  SoundRig(const SoundRig&) = delete;
  SoundRig& operator=(const SoundRig&) = delete;

  // The sound part of game ticks: channels, ambient sounds, 3-D sounds.
  void Ticks(int n);
  // Shuts sound down; with capture, what was heard.
  Heard Finish();

  // The ids of the running 3-D sounds, in table order.
  std::vector<int32_t> VoiceIds() const;
  // The running 3-D sound of table position i.
  const Voice3D& Voice(int i) const { return *gVoiceTable[i]; }
  // The id whose sample a sample channel holds, -1 for a free channel.
  int32_t ChannelId(int channel) const;
  // The sample entry of an id.
  static std::string SampleName(int32_t id) { return "S" + std::to_string(id); }
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  TempDir dir_;
  bool finished_ = false;
};
