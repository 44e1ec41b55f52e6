// CD audio: the level music from the audio tracks of a CD-ROM drive
// (platform/cdrom.h: none, or the virtual disc of DREKO_CDDIR).
//
// - Start-up looks for a drive and reads the disc; a disc whose highest track
//   is 1 or above 30 (or that cannot be read) has no audio.  With audio the
//   volume is set to 255 and the door locked.
// - CDPlayTrack plays one track from its start to the next track's start (the
//   lead-out for the last); data tracks and tracks outside the disc play
//   nothing.  Nothing repeats a track when it ends.
// - The main loop calls CDPoll and CDTick once a pass: every 121st pass the
//   drive's status word is read, and when it changed (door opened or closed,
//   lock, disc) the disc is read again if another one came in, and the
//   current track is started again with the "Restarting Track" screen (game
//   and message entry only), the game clock left where it was.
// - After CDReadDisc the current track is one above the highest, so after a
//   disc change nothing plays until a level asks for its track.
// - The lock count counts locks less unlocks and never goes below 0;
//   CDFreeBuffers unlocks until it is 0.
// Positions are HSG sectors: minutes x 4500 + seconds x 75 + frames - 150.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

struct CDAudio {
  uint8_t channels[9] = {};  // control code, then four {input channel, volume}
  int16_t track = 0;         // current track
  int32_t leadOut = 0;       // of the last disc seen, in sectors
  int32_t status = 0;        // last device status
  int16_t pollCounter = 0;   // 0..120
  int32_t playMode = 1;
};
extern CDAudio gCDAudio;
// Drive and audio tracks found at start-up.
extern uint8_t gCDAvailable;
// The drive's number for the movie player (0 is A:), -1 when none.
extern int32_t gMovieDrive;

constexpr int32_t kCDPollPasses = 120;
constexpr int32_t kCDReadDiscTries = 500;
constexpr int32_t kCDPollReadTries = 2500;

int32_t CDSector(int32_t minutes, int32_t seconds, int32_t frames);

// Requests to the drive; each keeps its result in the module (the last
// request status in CDRequestStatus()).
void CDReadDiscInfo();
void CDReadTrackInfo(int32_t track);
void CDReadChannels();
void CDReadStatus();
void CDSetVolume(int32_t volume);  // all four channels, at most 255
void CDLockDoor(int32_t lock);
void CDSeek(int32_t sector);
void CDPlay(int32_t start, int32_t end);
void CDStopAudio();

// Takes the drive of the platform and its memory; false when that fails.
bool CDAllocBuffers();
// Unlocks the door until the lock count is 0, then lets the drive go.
void CDFreeBuffers();
bool CDFindDrive();
// 1, or -1 when the drive stays not ready for 500 reads.
int32_t CDReadDisc();
bool CDHasAudio();
// 1 when the track was started, else 0.
int32_t CDPlayTrack(int32_t track);
// CDStopAudio and one unlock (a level stops, a game loads, shut-down).
void CDStop();
// 0 when the drive did not become ready, else 1.
int32_t CDPoll();
void CDTick();
// The first channel's volume.
int32_t CDGetVolume();
void CDStoreStatus();
int32_t CDHighestTrack();

// The module's state, for the options menu and tests.
int32_t CDLowestTrack();
int32_t CDLeadOutSector();
int32_t CDTrackStart();    // of the track asked last
uint8_t CDTrackControl();  // its control bits (AND 0xD0)
int32_t CDDeviceStatus();  // read last
uint16_t CDRequestStatus();
int32_t CDLockCount();
// Host path of a file on the disc, given as a DOS path with the drive's
// letter ("D:\MOVIES\A.DMV"); empty when the file is not on the disc.
std::string CDHostPath(const char* dosPath);
// Back to the start state, the drive let go (tests).
void CDReset();
