// The CD-ROM drive the game plays its audio tracks from, as the DOS CD-ROM
// extensions present one: an installation check, then device requests that
// each answer a request status word (done, busy, error and its code) and
// address the disc in HSG sectors (75 a second; Red Book 00:02:00 is 0).
//
// Two drives:
// - CdNoDrive: the installation check finds no drive (the default);
// - VirtualDisc: a folder standing for the disc in drive D: (number 3).
//   Its tracks are files named TRACKnn.* (nn 01..99, any case): a WAV file
//   (PCM, 8 or 16 bits, mono or stereo, any rate) is an audio track of its
//   own length; any other file is a data track of its size in 2048-byte
//   sectors (at least 2 seconds).  Tracks follow one another without gaps
//   from sector 0; a number missing between the lowest and the highest, or
//   a WAV file that cannot be read, becomes a 2-second data track (said on
//   the standard error stream).  A folder without tracks is an empty drive.
//   The door can be opened and closed (tests), which stops the audio and
//   reads the folder again, so a changed folder is another disc.
//   Audio plays through the one audio output (audio_out.h) while a play
//   request runs: from its start sector for its count of sectors, across
//   track ends, silent over data tracks, and then stops; nothing repeats.
//   Stop audio while playing pauses (the position is kept for resume); a
//   second stop ends the play.  The channel control maps input channels 0
//   (left) and 1 (right; a mono track feeds both) onto the two outputs, each
//   at its volume 0..255.  Positions advance with the mixed frames, so under
//   the null output they follow game time.
//
// CdDriveInUse() is the drive in use: the one installed with CdInstall (tests), or
// else the virtual disc in the folder DREKO_CDDIR names (runctl.h) or none.
// Requests come from the main thread; playback runs under the output's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace plt {

// Request status words.
constexpr uint16_t kCdDone = 0x0100;
constexpr uint16_t kCdBusy = 0x0200;  // with done: audio is playing
constexpr uint16_t kCdError = 0x8000;
constexpr uint16_t kCdNotReady = 0x8102;
constexpr uint16_t kCdUnknownCommand = 0x8103;
constexpr uint16_t kCdSectorNotFound = 0x8108;

// Device status double word.
constexpr uint32_t kCdDoorOpen = 0x001;
constexpr uint32_t kCdDoorUnlocked = 0x002;
constexpr uint32_t kCdPlaysAudio = 0x010;
constexpr uint32_t kCdNoDisc = 0x800;

// Control/ADR bits of a track.
constexpr uint8_t kCdDataTrack = 0x40;

constexpr int32_t kCdSectorsPerSecond = 75;
constexpr int32_t kCdMaxTrack = 99;

struct CdMsf {
  uint8_t minute = 0, second = 0, frame = 0;
};
// HSG sector of a Red Book position, and back.
int32_t CdMsfToSector(const CdMsf& msf);
CdMsf CdSectorToMsf(int32_t sector);

struct CdDiscInfo {
  uint8_t lowest = 0, highest = 0;
  CdMsf leadOut;
};

struct CdTrackInfo {
  CdMsf start;
  uint8_t control = 0;
};

// Output channel i (0 left, 1 right, 2 and 3 unused) takes input channel
// pairs[2i] at volume pairs[2i + 1].
struct CdChannels {
  uint8_t pairs[8] = {0, 255, 1, 255, 2, 255, 3, 255};
};

struct CdPosition {
  bool playing = false, paused = false;
  uint8_t track = 0;    // 0 when neither
  int32_t sector = 0;   // where the audio is (HSG)
};

class CdDrive {
 public:
  virtual ~CdDrive() = default;

  // The driver's own memory; false when it cannot be had.  Close gives it back.
  virtual bool Open() = 0;
  virtual void Close() = 0;

  // Installation check: the number of drives and the first one's number
  // (0 is A:).  No drive: 0.
  virtual int32_t DriveCount() = 0;
  virtual int32_t FirstDrive() = 0;

  virtual uint16_t ReadDiscInfo(CdDiscInfo* info) = 0;
  virtual uint16_t ReadTrackInfo(int32_t track, CdTrackInfo* info) = 0;
  virtual uint16_t ReadChannels(CdChannels* channels) = 0;
  virtual uint16_t ReadStatus(uint32_t* status) = 0;
  virtual uint16_t ReadPosition(CdPosition* position) = 0;
  virtual uint16_t SetChannels(const CdChannels& channels) = 0;
  virtual uint16_t LockDoor(bool lock) = 0;
  virtual uint16_t Seek(int32_t sector) = 0;
  virtual uint16_t Play(int32_t start, int32_t count) = 0;
  virtual uint16_t StopAudio() = 0;
  virtual uint16_t ResumeAudio() = 0;

  // Host folder of the disc's root, empty when there is none.
  virtual std::string Root() const { return {}; }
};

class CdNoDrive : public CdDrive {
 public:
  bool Open() override { return true; }
  void Close() override {}
  int32_t DriveCount() override { return 0; }
  int32_t FirstDrive() override { return 0; }
  uint16_t ReadDiscInfo(CdDiscInfo*) override { return kCdUnknownCommand; }
  uint16_t ReadTrackInfo(int32_t, CdTrackInfo*) override { return kCdUnknownCommand; }
  uint16_t ReadChannels(CdChannels*) override { return kCdUnknownCommand; }
  uint16_t ReadStatus(uint32_t*) override { return kCdUnknownCommand; }
  uint16_t ReadPosition(CdPosition*) override { return kCdUnknownCommand; }
  uint16_t SetChannels(const CdChannels&) override { return kCdUnknownCommand; }
  uint16_t LockDoor(bool) override { return kCdUnknownCommand; }
  uint16_t Seek(int32_t) override { return kCdUnknownCommand; }
  uint16_t Play(int32_t, int32_t) override { return kCdUnknownCommand; }
  uint16_t StopAudio() override { return kCdUnknownCommand; }
  uint16_t ResumeAudio() override { return kCdUnknownCommand; }
};

class VirtualDisc : public CdDrive {
 public:
  static constexpr int32_t kDriveNumber = 3;  // D:

  explicit VirtualDisc(std::string folder);
  ~VirtualDisc() override;

  bool Open() override;
  void Close() override;
  int32_t DriveCount() override { return 1; }
  int32_t FirstDrive() override { return kDriveNumber; }
  uint16_t ReadDiscInfo(CdDiscInfo* info) override;
  uint16_t ReadTrackInfo(int32_t track, CdTrackInfo* info) override;
  uint16_t ReadChannels(CdChannels* channels) override;
  uint16_t ReadStatus(uint32_t* status) override;
  uint16_t ReadPosition(CdPosition* position) override;
  uint16_t SetChannels(const CdChannels& channels) override;
  uint16_t LockDoor(bool lock) override;
  uint16_t Seek(int32_t sector) override;
  uint16_t Play(int32_t start, int32_t count) override;
  uint16_t StopAudio() override;
  uint16_t ResumeAudio() override;
  std::string Root() const override;

  // The eject button: false while the door is locked.
  bool OpenDoor();
  // Closes the door and reads the folder (another one when given).
  void CloseDoor(std::string_view folder = {});

 private:
  struct State;
  std::unique_ptr<State> s_;
};

CdDrive& CdDriveInUse();
// Installs a drive (null goes back to the default); returns the previous one.
CdDrive* CdInstall(CdDrive* drive);

}  // namespace plt
