/*
 * Plays audio CD tracks through the platform's drive and starts the track again when the drive's
 * status changes. The requests leave their answers in the shared variables below and their outcome
 * in gRequestStatus, so a result must be used or copied before the next request. The drive is
 * opened by CDAllocBuffers, looked up by CDFindDrive and read by CDReadDisc before CDPlayTrack can
 * accept a track. CDTick then paces CDPoll, which compares the current status with the stored one.
 */
#include "src/cdaudio.h"

#include <algorithm>
#include <cctype>

#include "platform/cdrom.h"
#include "platform/dosfs.h"
#include "src/dreko.h"
#include "src/shell.h"
#include "src/viewfont.h"

CDAudio gCDAudio;
uint8_t gCDAvailable = 0;
int32_t gMovieDrive = -1;

namespace {

constexpr uint8_t kControlMask = 0xD0;
constexpr uint8_t kChannelInfoCode = 4;
constexpr int32_t kHighestAudioTrack = 30;
constexpr int32_t kTakenAsHighest = 35;

plt::CdDrive* gDrive = nullptr;
int32_t gDriveCount = 0;
int32_t gDriveNumber = 0;
uint8_t gLowTrack = 0, gHighTrack = 0;
plt::CdMsf gLeadOut;
int32_t gLeadOutSector = 0;
int32_t gTrackAsked = 0;
int32_t gTrackStart = 0;
uint8_t gTrackControl = 0;
int32_t gDeviceStatus = 0;
uint16_t gRequestStatus = 0;
int32_t gLockCount = 0;

// Without a drive every request fails as an unknown command would.
plt::CdDrive& Drive() {
  static plt::CdNoDrive none;
  return gDrive ? *gDrive : none;
}

bool Failed() { return (gRequestStatus & plt::kCdError) != 0; }

}  // namespace

int32_t CDSector(int32_t minutes, int32_t seconds, int32_t frames) {
  return plt::CdMsfToSector({uint8_t(minutes), uint8_t(seconds), uint8_t(frames)});
}

// ---- Requests ----------------------------------------------------------------

void CDReadDiscInfo() {
  plt::CdDiscInfo info;
  gRequestStatus = Drive().ReadDiscInfo(&info);
  // A failed request leaves what the last good one gave.
  if (Failed()) return;
  gLowTrack = info.lowest;
  gHighTrack = info.highest;
  gLeadOut = info.leadOut;
  gLeadOutSector = plt::CdMsfToSector(info.leadOut);
}

void CDReadTrackInfo(int32_t track) {
  plt::CdTrackInfo info;
  gTrackAsked = track;
  gRequestStatus = Drive().ReadTrackInfo(track, &info);
  if (Failed()) {
    // Nothing is known of the track: it must not be played.
    gTrackStart = -1;
    gTrackControl = plt::kCdDataTrack;
    return;
  }
  gTrackStart = plt::CdMsfToSector(info.start);
  gTrackControl = info.control & kControlMask;
}

void CDReadChannels() {
  plt::CdChannels channels;
  gRequestStatus = Drive().ReadChannels(&channels);
  if (Failed()) return;
  // Entry 0 is the code, followed by four pairs: input channel at 1 + 2i, volume at 2 + 2i.
  // CDGetVolume therefore returns the first pair's volume.
  gCDAudio.channels[0] = kChannelInfoCode;
  std::copy(std::begin(channels.pairs), std::end(channels.pairs), gCDAudio.channels + 1);
}

void CDReadStatus() {
  uint32_t status = 0;
  gRequestStatus = Drive().ReadStatus(&status);
  if (!Failed()) gDeviceStatus = int32_t(status);
}

// Sends back the input channels kept by the last good CDReadChannels, so that has to come first. A
// volume of 300 is sent as 255, and the stored copy changes only on success.
void CDSetVolume(int32_t volume) {
  plt::CdChannels channels;
  uint8_t v = uint8_t(std::clamp(volume, 0, 255));
  for (int i = 0; i < 4; i++) {
    channels.pairs[2 * i] = gCDAudio.channels[1 + 2 * i];
    channels.pairs[2 * i + 1] = v;
  }
  gRequestStatus = Drive().SetChannels(channels);
  if (!Failed())
    for (int i = 0; i < 4; i++) gCDAudio.channels[2 + 2 * i] = v;
}

// The count lets CDFreeBuffers undo the locks still held. It moves even when the request fails,
// and stops at 0.
void CDLockDoor(int32_t lock) {
  gRequestStatus = Drive().LockDoor(lock != 0);
  if (lock)
    gLockCount++;
  else if (gLockCount > 0)
    gLockCount--;
}

void CDSeek(int32_t sector) { gRequestStatus = Drive().Seek(sector); }

void CDPlay(int32_t start, int32_t end) { gRequestStatus = Drive().Play(start, end - start); }

void CDStopAudio() { gRequestStatus = Drive().StopAudio(); }

// ---- The module --------------------------------------------------------------

bool CDAllocBuffers() {
  gDrive = &plt::CdDriveInUse();
  if (gDrive->Open()) return true;
  // Dropping the pointer makes Drive() answer later requests with CdNoDrive.
  gDrive = nullptr;
  return false;
}

void CDFreeBuffers() {
  while (gLockCount > 0) CDLockDoor(0);
  if (gDrive) gDrive->Close();
  gDrive = nullptr;
}

bool CDFindDrive() {
  gDriveCount = Drive().DriveCount();
  if (gDriveCount == 0) return false;
  gDriveNumber = Drive().FirstDrive();
  CDReadDiscInfo();
  gMovieDrive = gDriveNumber;
  return true;
}

int32_t CDReadDisc() {
  for (int32_t tries = 1;; tries++) {
    CDReadDiscInfo();
    // A drive that is not ready is asked again; another error leaves the loop, and the values of
    // the last good read are used.
    if (gRequestStatus != plt::kCdNotReady) break;
    if (tries == kCDReadDiscTries) return -1;
  }
  if (gHighTrack > kHighestAudioTrack) gHighTrack = kTakenAsHighest;
  // The current track counts through the disc and ends one above its highest.
  for (gCDAudio.track = gLowTrack; gCDAudio.track <= gHighTrack; gCDAudio.track++) CDReadTrackInfo(gCDAudio.track);
  CDReadChannels();
  return 1;
}

bool CDHasAudio() {
  CDReadDiscInfo();
  // A disc that cannot be read has no audio either.
  return !Failed() && gHighTrack > 1 && gHighTrack <= kHighestAudioTrack;
}

// Returns 0 for a track outside the disc, a data track, or an end before the start. The number is
// noted before these checks, so CDPoll tries a refused track again after a change of status.
int32_t CDPlayTrack(int32_t track) {
  gCDAudio.track = int16_t(track);
  if (track < gLowTrack || track > gHighTrack) return 0;
  CDReadTrackInfo(track);
  if (gTrackControl & plt::kCdDataTrack) return 0;
  int32_t start = gTrackStart;
  int32_t end = gLeadOutSector;
  if (track != gHighTrack) {
    CDReadTrackInfo(track + 1);
    end = gTrackStart;
    // Asked again because the shared start and control now describe the next track.
    CDReadTrackInfo(track);
    // Also catches a failed read of the next track, which gives a start of -1.
    if (end < start) return 0;
  }
  CDLockDoor(1);
  CDSeek(start);
  CDPlay(start, end);
  return 1;
}

void CDStop() {
  CDStopAudio();
  // Undoes the lock that CDPlayTrack took.
  CDLockDoor(0);
}

int32_t CDPoll() {
  // CDTick counts up to kCDPollPasses and wraps to 0, so the counter lets a poll through on one
  // tick in kCDPollPasses + 1.
  if (gCDAudio.pollCounter < kCDPollPasses) return 1;
  CDReadStatus();
  if (gDeviceStatus == gCDAudio.status) return 1;
  // Stored before the disc is read, so giving up below does not bring the same status up again.
  CDStoreStatus();
  if (!(gDeviceStatus & plt::kCdDoorOpen)) {
    gCDAudio.leadOut = gLeadOutSector;
    for (int32_t tries = 1;; tries++) {
      CDReadDiscInfo();
      if (gRequestStatus != plt::kCdNotReady) break;
      if (tries == kCDPollReadTries) return 0;
    }
    // A different lead-out means another disc, whose tracks must be read before one can play.
    if (gLeadOutSector != gCDAudio.leadOut) CDReadDisc();
  }
  if (gInputMode == kInputGame || gInputMode == kInputMessage)
    viewLoadingScreen(0, "CD-Audio", "Restarting Track", nullptr);
  // If the clock goes from 1000 to 1240 during the restart, 240 is taken off again below.
  int32_t clock = gGameClock.load();
  CDPlayTrack(gCDAudio.track);
  CDReadStatus();
  // The restart can change the status itself; storing it keeps the next poll from taking that for
  // a new change.
  CDStoreStatus();
  // The time the drive took is not game time.
  gGameClock.fetch_sub(gGameClock.load() - clock);
  return 1;
}

void CDTick() {
  if (gCDAudio.pollCounter >= kCDPollPasses)
    gCDAudio.pollCounter = 0;
  else
    gCDAudio.pollCounter++;
}

int32_t CDGetVolume() {
  CDReadChannels();
  return gCDAudio.channels[2];
}

void CDStoreStatus() { gCDAudio.status = gDeviceStatus; }

int32_t CDHighestTrack() { return gHighTrack; }

int32_t CDLowestTrack() { return gLowTrack; }
int32_t CDLeadOutSector() { return gLeadOutSector; }
int32_t CDTrackStart() { return gTrackStart; }
uint8_t CDTrackControl() { return gTrackControl; }
int32_t CDDeviceStatus() { return gDeviceStatus; }
uint16_t CDRequestStatus() { return gRequestStatus; }
int32_t CDLockCount() { return gLockCount; }

std::string CDHostPath(const char* dosPath) {
  if (!dosPath || gMovieDrive < 0 || !gDrive) return {};
  // Drives count from A as 0, so a gMovieDrive of 3 matches "D:" or "d:". Another drive gives an
  // empty string, as do a null path and a closed drive.
  if (std::toupper(static_cast<unsigned char>(dosPath[0])) != 'A' + gMovieDrive || dosPath[1] != ':') return {};
  std::string root = gDrive->Root();
  if (root.empty()) return {};
  return plt::ResolvePath(root + "/" + plt::DosToHost(dosPath));
}

void CDReset() {
  if (gDrive) gDrive->Close();
  gDrive = nullptr;
  // A fresh CDAudio also clears the poll counter, the stored status and the current track.
  gCDAudio = CDAudio();
  gCDAvailable = 0;
  gMovieDrive = -1;
  gDriveCount = gDriveNumber = 0;
  gLowTrack = gHighTrack = 0;
  gLeadOut = plt::CdMsf();
  gLeadOutSector = gTrackAsked = gTrackStart = 0;
  gTrackControl = 0;
  gDeviceStatus = 0;
  gRequestStatus = 0;
  gLockCount = 0;
}
