// Red Book positions and the choice of drive.  The drive without a disc
// answers in the header; the virtual disc is platform/host/cdrom_virtual.cpp.
#include "platform/cdrom.h"

#include "platform/runctl.h"

namespace plt {

namespace {
// Red Book counts the 2-second lead-in that HSG sector 0 follows.
constexpr int32_t kLeadIn = 150;
constexpr int32_t kSectorsPerMinute = 60 * kCdSectorsPerSecond;

CdDrive* gInstalled = nullptr;
}  // namespace

int32_t CdMsfToSector(const CdMsf& msf) {
  return msf.minute * kSectorsPerMinute + msf.second * kCdSectorsPerSecond + msf.frame - kLeadIn;
}

CdMsf CdSectorToMsf(int32_t sector) {
  int32_t f = sector + kLeadIn;
  if (f < 0) f = 0;
  CdMsf msf;
  // Minutes past 255 do not fit the field; no disc holds that many.
  msf.minute = uint8_t(f / kSectorsPerMinute > 255 ? 255 : f / kSectorsPerMinute);
  msf.second = uint8_t(f / kCdSectorsPerSecond % 60);
  msf.frame = uint8_t(f % kCdSectorsPerSecond);
  return msf;
}

CdDrive& CdDriveInUse() {
  if (gInstalled) return *gInstalled;
  static CdNoDrive none;
  static VirtualDisc* disc = nullptr;
  const std::string& folder = GetRunControls().cdDir;
  if (folder.empty()) return none;
  // The run controls are read once; so is the disc's folder.
  if (!disc) disc = new VirtualDisc(folder);
  return *disc;
}

CdDrive* CdInstall(CdDrive* drive) {
  CdDrive* old = gInstalled;
  gInstalled = drive;
  return old;
}

}  // namespace plt
