#include "src/endgame.h"

#include <algorithm>
#include <cstdio>

#include "platform/audio.h"
#include "src/db.h"
#include "src/dreko.h"
#include "src/engine/world.h"
#include "src/gametick.h"
#include "src/levels.h"
#include "src/lib/bytes.h"
#include "src/lib/error.h"
#include "src/lib/key.h"
#include "src/gamemenu.h"
#include "src/menu.h"
#include "src/messages.h"
#include "src/network.h"
#include "src/overlay.h"
#include "src/player.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/sound.h"
#include "src/viewfont.h"
#include "src/viewmsg.h"

static constexpr char kSourceName[] = "src\\endgame";

EndGameMgr gEndGameMgr;
int32_t gFragTableRows = 1;

namespace {

constexpr int32_t kEndGameSound = 268;
constexpr int32_t kBackdropTile = 2049;
constexpr int32_t kPlateTile = 2038;
constexpr int32_t kShade = -128;
// Where the message lines may stand: under "PRESS A KEY TO CONTINUE", and
// under the lowest item of the menus a network wait opens, down to the
// screen's last row but one: the glue's clip window leaves the edge rows
// undrawn, and the last would take the tails of g, p and y.
constexpr int32_t kLinesTop = 144;
constexpr int32_t kLinesTopUnderMenu = 180;
constexpr int32_t kLinesBottom = 198;

// Types that count neither among the level's enemies nor as kills.
bool NotAnEnemy(int type) { return type == 219 || type == 220 || type == 239 || type == 245; }

bool Mpath() { return gOnlineService == kServiceMpath; }

void Text(int32_t font, const char* text, int32_t x, int32_t y, int32_t align, bool shadow, int32_t palette = 0) {
  overlayText(font, text, x, y, kShade, palette, align, shadow);
}

void TallyRow(const char* label, int32_t count, int32_t total, int32_t y) {
  char number[16];
  Text(1, label, 75, y, kAlignLeft, true);
  std::snprintf(number, sizeof number, "%2d", int(count));
  Text(1, number, 160, y, kAlignLeft, true);
  Text(1, "OF", 190, y, kAlignLeft, true);
  std::snprintf(number, sizeof number, "%2d", int(total));
  Text(1, number, 220, y, kAlignLeft, true);
}

void FragTable() {
  Text(3, "#", 85, 35, kAlignLeft, true);
  Text(3, "NAME", 100, 35, kAlignLeft, true);
  Text(3, "FRAGS", 210, 35, kAlignLeft, true);
  // MPATH numbers its players from 1; the table never reads past the last.
  int32_t first = Mpath() ? 1 : 0;
  int32_t last = std::min<int32_t>(Mpath() ? gFragTableRows : gFragTableRows - 1, kMaxPlayers - 1);
  for (int32_t p = first; p <= last; p++) {
    int32_t y = 50 + 8 * p;
    char text[32];
    std::snprintf(text, sizeof text, "%-2d", int(p));
    Text(3, text, 85, y, kAlignLeft, true);
    std::snprintf(text, sizeof text, "%.12s", gPlayerProfile[p].name);
    Text(3, text, 100, y, kAlignLeft, true);
    std::snprintf(text, sizeof text, "%d", int(gPlayerTable[p].fragCount));
    Text(3, text, 210, y, kAlignLeft, true);
  }
}

class EndGameSave : public SaveHandler {
 public:
  EndGameSave() : SaveHandler(SaveBlock::EndGame) {}
  void Load() override {
    uint8_t block[kEndGameBlockSize];
    ReadBytes(block, sizeof block);
    endgameLoadBlock(block);
  }
  void Save() override {
    uint8_t block[kEndGameBlockSize];
    endgameSaveBlock(block);
    WriteBytes(block, sizeof block);
  }
};
EndGameSave gEndGameSave;

}  // namespace

// ---- Tallies -------------------------------------------------------------------

void KillTally::CountEnemies() {
  total = 0;
  for (int n = statusfirstsprite[kStatDude]; n >= 0; n = statusnextsprite[n]) {
    int type = sprite[n].type;
    if (type < 200 || type > 253) {
      ThrowError("Non-enemy sprite (%d) in the enemy sprite list.\n", n);
      continue;
    }
    if (!NotAnEnemy(type)) total++;
  }
}

void KillTally::CountKill(int32_t nSprite) {
  if (nSprite < 0 || nSprite >= kMaxSprites || sprite[nSprite].statnum != kStatDude) return;
  if (!NotAnEnemy(sprite[nSprite].type)) count++;
}

void endgameSaveBlock(uint8_t out[kEndGameBlockSize]) {
  const int32_t fields[] = {gSecretTally.total, gSecretTally.found, gSecretTally.superFound, gKillTally.total,
                            gKillTally.count};
  for (int i = 0; i < 5; i++) PutLE32(out + 4 * i, uint32_t(fields[i]));
}

void endgameLoadBlock(const uint8_t in[kEndGameBlockSize]) {
  int32_t* fields[] = {&gSecretTally.total, &gSecretTally.found, &gSecretTally.superFound, &gKillTally.total,
                       &gKillTally.count};
  for (int i = 0; i < 5; i++) *fields[i] = int32_t(GetLE32(in + 4 * i));
}

// ---- The screen ----------------------------------------------------------------

void EndGameStart() {
  // A menu the player opened that is up (a network game's level ends under
  // it) stays over the end screen, which gets the keys when it closes; one
  // the game opened for the player (a peer's abort) ends with the level.
  gGameMenuMgr.ScreenEnds();
  if (gInputMode == kInputMenu && menuIsOpen()) {
    gEndGameMgr.inputMode = gGameMenuMgr.m_nModeUnder;
    gGameMenuMgr.m_nModeUnder = kInputEndGame;
  } else {
    gEndGameMgr.inputMode = gInputMode;
    gInputMode = kInputEndGame;
  }
  gEndGameMgr.active = 1;
  // The key that ended the level (a switch's use) must not also leave the screen.
  keyClearTyped();
  StopLevel();
  sndPlaySfx(kEndGameSound, 128, -1, true);
}

void EndGameDraw() {
  gOverlayDraw.fill(0);
  overlayTile(160 << 16, 100 << 16, 0x10000, kBackdropTile, 0, 0, 74);
  overlayTile(160 << 16, 20 << 16, 0x10000, kPlateTile, kShade, 0, 6);
  bool network = gGameSettings.gameType > 0;
  Text(1, network ? "FRAG STATS" : "LEVEL STATS", 160, 20 - overlayFontHeight(1) / 2, kAlignCentre, false);
  if (!network) {
    if (gCheatsUsed) Text(3, ">>> YOU CHEATED! <<<", 160, 32, kAlignCentre, true);
    TallyRow("KILLS:", gKillTally.count, gKillTally.total, 50);
    TallyRow("SECRETS:", gSecretTally.found, gSecretTally.total, 70);
    if (gSecretTally.superFound > 0) Text(1, "YOU FOUND A SUPER SECRET!", 160, 100, kAlignCentre, true, 2);
  } else {
    FragTable();
  }
  // While it waits for the others no key acts: what it waits for is told
  // in the message lines, drawn over the screen.
  if (!Mpath() && !netWaitShown() && (gGameClock.load() & 32))
    Text(3, "PRESS A KEY TO CONTINUE", 160, 134, kAlignCentre, true);
  // Below the table and the key's line, and, with a menu up, below its
  // lowest item.
  if (network) gMessageList.DrawFromBottom(menuIsOpen() ? kLinesTopUnderMenu : kLinesTop, kLinesBottom);
}

void EndGameProcessKeys() {
  if (!Mpath() && !keyReadTyped()) return;
  EndGameGoOn();
}

void EndGameGoOn() {
  netBarrier(kBarrierEndScreen);
  // The player left while it waited: there is no next level.
  if (gQuitGame) return;
  levelMakeCurrent(gGameSettings.episode, gNextLevel);
  gFragTableRows = gConnectCount;
  if (FXDevice != -1) FX_StopAllSounds();
  sndStopAll();
  gStartNewGame = 1;
  // A menu opened while it waited stays up until the next level starts,
  // which closes it and gives play its keys.
  if (menuIsOpen())
    gGameMenuMgr.m_nModeUnder = gEndGameMgr.inputMode;
  else
    gInputMode = gEndGameMgr.inputMode;
  gEndGameMgr.active = 0;
}

void endgameResetState() {
  gEndGameMgr = EndGameMgr();
  gFragTableRows = 1;
  gKillTally.Reset();
  gSecretTally.Reset();
}
