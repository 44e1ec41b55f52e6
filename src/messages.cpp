/*
 * Handles the line a player types during the game, and the cheats that can be entered through it.
 * Typed keys edit a shared message line. Enter first offers the text to the cheat table, which
 * holds its codes only in substituted form, and sends it as a message if no code matches. A
 * matching code leads by number to an effect on the local player, unless a demo or the game type
 * forbids it. Parameters stay substituted until the effect that needs them decodes them. One flag
 * records that a cheat was used and goes into saved games.
 */
#include "src/messages.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "src/actor.h"
#include "src/callback.h"
#include "src/config.h"
#include "src/controls.h"
#include "src/db.h"
#include "src/demo.h"
#include "src/dreko.h"
#include "src/engine/game_interface.h"
#include "src/engine/world.h"
#include "src/eventq.h"
#include "src/gametick.h"
#include "src/items.h"
#include "src/levels.h"
#include "src/lib/control.h"
#include "src/lib/error.h"
#include "src/lib/key.h"
#include "src/lib/keyboard.h"
#include "src/network.h"
#include "src/overlay.h"
#include "src/player.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/status.h"
#include "src/view.h"
#include "src/viewfont.h"
#include "src/xrecord.h"

static constexpr char kSourceName[] = "src\\messages";

PlayerMsg gPlayerMsg;
uint8_t gInfiniteAmmo = 0;
uint8_t gFullMap = 0;
// Set by CheatDispatch once its demo and game type checks pass, except for the frame rate display.
// It is the one value here that the saved-game block carries.
uint8_t gCheatsUsed = 0;

namespace {

// Scan codes as keyReadTyped delivers them. Codes from 128 up, such as 156 and 157, need
// gKeyTranslate before they can be compared with a controller binding.
enum : int {
  kKeyEsc = 1,
  kKeyBackSpace = 14,
  kKeyEnter = 28,
  kKeyLCtrl = 29,
  kKeyLShift = 42,
  kKeyRShift = 54,
  kKeyF1 = 59,
  kKeyF10 = 68,
  kKeyPadEnter = 156,
  kKeyRCtrl = 157,
};

constexpr int32_t kFullArmour = 3200;
constexpr int32_t kHealthBoost = 200;
// Both the amount added to the burn timer and, for a sprite in kStatDude, its ceiling; other
// sprites stop at half of it.
constexpr int32_t kBurnStep = 2400;
constexpr int32_t kPlayerNameRow = 2229;

bool Down(int key) { return gKeyState[key].load() != 0; }

// ---- The code table ------------------------------------------------------------

// The printable characters 32..126 permuted: c -> 32 + ((c - 32) * 37 + 11) mod 95.
// 37 is prime to 95, so every character has one image.
constexpr char Encode(char c) {
  // Characters outside the permuted range pass through unchanged, so a terminator stays a
  // terminator. Worked values: ' ' gives 32 + 11 = '+', and 'A' gives 33 * 37 + 11 = 1232, mod 95
  // = 92, so 124 = '|'.
  if (c < 32 || c > 126) return c;
  return char(32 + ((c - 32) * 37 + 11) % 95);
}

constexpr int kCodeSize = 16;

// One table entry. Several codes may share a number, as the two warp codes do, and so run the same
// effect.
struct CheatRecord {
  char code[kCodeSize];  // substituted, terminated
  uint8_t number;
  uint32_t flags;  // bit 0: takes a parameter
};

// Evaluated at compile time. The record starts zeroed and at most 15 characters are copied, so the
// code is terminated whatever its length; a longer one would be cut silently.
constexpr CheatRecord Cheat(const char* plain, uint8_t number, uint32_t flags = 0) {
  CheatRecord r{};
  for (int i = 0; i < kCodeSize - 1 && plain[i]; i++) r.code[i] = Encode(plain[i]);
  r.number = number;
  r.flags = flags;
  return r;
}

constexpr uint32_t kTakesParameter = 1;

// Only the substituted codes end up in the program.
constexpr CheatRecord kCheats[kCheatCount] = {
    Cheat("IRONHIDE", 5),      Cheat("SOFTSKIN", 6),      Cheat("STONEWALL", 7),
    Cheat("UNDYING", 7),       Cheat("ARMORY", 8),        Cheat("OUTFITTED", 31),
    Cheat("PLATED", 2),        Cheat("OLDTIMES", 11),     Cheat("TWOHANDS", 20),
    Cheat("DOUBLEUP", 32),     Cheat("SPRINGS", 21),      Cheat("NOTHING", 26),
    Cheat("KEYRING", 22),      Cheat("MUSHROOM", 25),     Cheat("PACKRAT", 3),
    Cheat("MENDED", 15),       Cheat("GHOSTLY", 23),      Cheat("WARPTO", 28, kTakesParameter),
    Cheat("GOTOMAP", 28, kTakesParameter),                Cheat("OFFERING", 9),
    Cheat("KINDLE", 10),       Cheat("FIREPROOF", 12),    Cheat("SCUBA", 19),
    Cheat("DEEPBREATH", 33),   Cheat("UNTOUCHABLE", 24),  Cheat("ENDLESS", 29),
    Cheat("BOTTOMLESS", 30),   Cheat("PATCHUP", 18),      Cheat("DARKNESS", 13),
    Cheat("IDLE", 17),         Cheat("HUMBLED", 34),      Cheat("MIRAGE", 35),
    Cheat("WALLWALK", 4),      Cheat("FRAMES", 27),       Cheat("CARTOGRAPHER", 16),
    Cheat("FILMIT", 36, kTakesParameter),
};

// ---- The local player's state --------------------------------------------------

PlayerRecord* Player() { return &gPlayerTable[gLocalPlayer]; }

// Gives null when the player has no valid sprite or the sprite has no extra record; index 0 counts
// as none. Callers must test the result.
XSprite* PlayerX(PlayerRecord* p) {
  int n = p->spriteIndex;
  if (n < 0 || n >= kMaxSprites) return nullptr;
  int x = sprite[n].extra;
  return x > 0 && x < kMaxXSprites ? &xsprite[x] : nullptr;
}

void Post(const char* text) { viewPostMessage(text); }

void SetGod(PlayerRecord* p, bool on) {
  // The immunity counters follow the state, never a repeated request.
  if (bool(p->invulnerable) != on) playerSetInvulnerable(p, on);
}

void FullAmmo(PlayerRecord* p) {
  for (int i = 0; i < kMaxAmmoTypes; i++) p->ammo[i] = gAmmoInfo[i].max;
  Post("You have full ammo.");
}

void NoAmmo(PlayerRecord* p) {
  for (int32_t& a : p->ammo) a = 0;
  Post("You have no ammo.");
}

// Posts its own message after FullAmmo has posted one. The helpers that post do so even when
// called from a larger effect, so one cheat can show several lines.
void AllWeapons(PlayerRecord* p) {
  for (uint8_t& w : p->hasWeapon) w = 1;
  FullAmmo(p);
  Post("You have all weapons.");
}

void NoWeapons(PlayerRecord* p) {
  for (uint8_t& w : p->hasWeapon) w = 0;
  NoAmmo(p);
  Post("You have no weapons.");
}

void FullArmour(PlayerRecord* p) {
  for (int32_t& a : p->armour) a = kFullArmour;
  Post("You have full armor.");
}

void NoArmour(PlayerRecord* p) {
  for (int32_t& a : p->armour) a = 0;
  Post("You have no armor.");
}

void AllPackItems(PlayerRecord* p) {
  for (int k = 0; k < kMaxPackItems; k++) playerGivePackItem(p, k);
  Post("Your inventory is full.");
}

// Posts nothing, which is why CheatReset can use it; EmptyPack is the variant that tells the
// player.
void ClearPack(PlayerRecord* p) {
  p->packCurrent = 0;
  for (PackItem& item : p->pack) item = PackItem{};
}

void EmptyPack(PlayerRecord* p) {
  ClearPack(p);
  Post("Your inventory is empty.");
}

void AllKeys(PlayerRecord* p) {
  // Keys are numbered 1 to 6; element 0 is left alone.
  for (int k = 1; k <= 6; k++) p->keys[k] = 1;
  Post("You have all keys.");
}

void NoKeys(PlayerRecord* p) {
  for (int k = 1; k <= 6; k++) p->keys[k] = 0;
  Post("You have no keys.");
}

bool PowerupRunning(PlayerRecord* p, int n) { return p->powerupTime[n] > 0; }

// Leaves a running power-up as it is, where TogglePowerup would switch it off.
void PowerupOn(PlayerRecord* p, int n) {
  if (!PowerupRunning(p, n)) playerPowerupOn(p, n);
}

// Toggles power-up n; true when it is now on.
bool TogglePowerup(PlayerRecord* p, int n) {
  if (PowerupRunning(p, n)) {
    playerPowerupOff(p, n);
    return false;
  }
  playerPowerupOn(p, n);
  return true;
}

void Restore(PlayerRecord* p) {
  if (XSprite* x = PlayerX(p)) actRestoreHealth(x, kHealthBoost, kHealthBoost);
}

// As the actors' burning does.
void SetOnFire(PlayerRecord* p) {
  XSprite* x = PlayerX(p);
  if (!x) return;
  int n = p->spriteIndex;
  // The callback is scheduled only when the sprite is not burning yet, otherwise a second one
  // would be queued beside the first. The test must therefore come before the timer is raised.
  if (x->burnTimer() == 0) evqScheduleCallback(n, kObjSprite, 0, kCallbackBurning);
  x->burnSource(int16_t(actOwnerCode(n)));
  int32_t cap = sprite[n].statnum == kStatDude ? kBurnStep : kBurnStep / 2;
  // Repeated use cannot pile up time: a kStatDude sprite at 1000 would reach 3400 and is held at
  // 2400. Any other sprite is held at 1200.
  x->burnTimer(uint16_t(std::min<int32_t>(x->burnTimer() + kBurnStep, cap)));
}

void Damage(PlayerRecord* p, int type) {
  int n = p->spriteIndex;
  if (n >= 0 && n < kMaxSprites) actApplyDamage(n, n, type, 8000);
}

// " %d %d" (1-based) from the parameter; false when it names no level.
bool WarpTarget(const char* param, int32_t* episode, int32_t* level) {
  // The parameter arrives still substituted, as CheatCheck cut it from the line, and is decoded
  // here before parsing. "WARPTO 2 3" leaves " 2 3", giving episode 1 and level 2 counted from 0.
  // Numbers past the end are clamped to the last entry, while a zero or a missing number is
  // refused.
  if (!param || gEpisodeCount <= 0) return false;
  std::string plain;
  for (const char* c = param; *c; c++) plain += cheatDecode(*c);
  int e = 0, l = 0;
  if (std::sscanf(plain.c_str(), " %d %d", &e, &l) != 2 || e == 0 || l == 0) return false;
  *episode = std::clamp(e - 1, 0, gEpisodeCount - 1);
  int32_t levels = gEpisodeInfo[*episode].nLevels;
  // An episode without levels is refused here because the clamp below needs an upper bound of at
  // least 0. *episode has been written by then, so callers may use the outputs only on true.
  if (levels <= 0) return false;
  *level = std::clamp(l - 1, 0, levels - 1);
  return true;
}

// Shared by the warp and the filming cheats. Nothing changes if the target is invalid or the level
// cannot be made current. When recording, the demo file is created before BeginLevel starts the
// level.
void Warp(const char* param, bool record) {
  int32_t episode, level;
  if (!WarpTarget(param, &episode, &level)) return;
  if (!levelMakeCurrent(episode, level)) return;
  if (record) {
    gGameStarted = 0;
    // Named after the map, in the working folder, whatever path the map had.
    std::string name = gGameSettings.mapFile;
    // A map "maps/e1m1.map" becomes "e1m1.DEM". The folder is removed first, so a dot in a folder
    // name cannot be taken for the extension.
    size_t slash = name.find_last_of("/\\:");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    name += ".DEM";
    gDemo.Create(name.c_str());
  }
  BeginLevel(&gGameSettings);
  viewSetWindowSize(gViewSize);
}

// ---- The effects, by cheat number ----------------------------------------------

using Effect = void (*)(PlayerRecord* p, const char* param);

void GodToggle(PlayerRecord* p, const char*) {
  // The message is chosen from the field after the change, so it reports the state actually
  // reached.
  SetGod(p, !p->invulnerable);
  Post(p->invulnerable ? "You are immortal." : "You are mortal.");
}
void GodOff(PlayerRecord* p, const char*) {
  SetGod(p, false);
  Post("You are mortal.");
}
void GodOn(PlayerRecord* p, const char*) {
  SetGod(p, true);
  Post("You are immortal.");
}
void ClipToggle(PlayerRecord*, const char*) {
  gUnclippedMovement = !gUnclippedMovement;
  Post(gUnclippedMovement ? "Unclipped movement." : "Normal movement.");
}
void Offering(PlayerRecord* p, const char*) {
  Damage(p, 2);
  Post("Morvelant approves.");
}
void Fired(PlayerRecord* p, const char*) {
  SetOnFire(p);
  Post("You're fired!");
}
void OldTimes(PlayerRecord* p, const char*) {
  Damage(p, 3);
  Post("Ahhh...those were the days.");
}
void Retardant(PlayerRecord* p, const char*) {
  Restore(p);
  p->armour[1] = kHealthBoost;
  // Healing and armour come first, so the player already has both when the fire starts.
  SetOnFire(p);
  Post("Flame retardant!");
}
void Blind(PlayerRecord* p, const char*) { p->blindEffect = 240; }
void Mend(PlayerRecord* p, const char*) { Restore(p); }
void MapToggle(PlayerRecord*, const char*) {
  gFullMap = !gFullMap;
  Post(gFullMap ? "You have the map." : "You have no map.");
}
void Nothing(PlayerRecord*, const char*) {}
void Pack0(PlayerRecord* p, const char*) { p->pack[0].percent = 100; }
void Pack1(PlayerRecord* p, const char*) { p->pack[1].percent = 100; }
void Akimbo(PlayerRecord* p, const char*) { TogglePowerup(p, kPowerUpAkimbo); }
void Boots(PlayerRecord* p, const char*) {
  Post(TogglePowerup(p, kPowerUpJumpBoots) ? "You have the Jumping Boots." : "You have no Jumping Boots.");
}
void Keys(PlayerRecord* p, const char*) { AllKeys(p); }
void Invisible(PlayerRecord* p, const char*) {
  Post(TogglePowerup(p, kPowerUpInvisibility) ? "You are invisible." : "You are visible.");
}
void Invulnerable(PlayerRecord* p, const char*) {
  Post(TogglePowerup(p, kPowerUpInvulnerability) ? "You are invulnerable." : "You are vulnerable.");
}
void Delirious(PlayerRecord* p, const char*) {
  Post(TogglePowerup(p, kPowerUpDelirium) ? "You are delirious." : "You are not delirious.");
}
void FrameRate(PlayerRecord*, const char*) { gShowFrameRate = !gShowFrameRate; }
void WarpCheat(PlayerRecord*, const char* param) { Warp(param, false); }
void Armory(PlayerRecord* p, const char*) { AllWeapons(p); }
void Armour(PlayerRecord* p, const char*) { FullArmour(p); }
void Pack(PlayerRecord* p, const char*) { AllPackItems(p); }
void Infinite(PlayerRecord* p, const char*) {
  gInfiniteAmmo = !gInfiniteAmmo;
  Post(gInfiniteAmmo ? "You have infinite ammo." : "You have limited ammo.");
  // Switching off does more than end the infinite supply: all weapons and ammunition go too.
  // Bottomless only ever switches on.
  gInfiniteAmmo ? AllWeapons(p) : NoWeapons(p);
}
void Bottomless(PlayerRecord* p, const char*) {
  AllWeapons(p);
  gInfiniteAmmo = 1;
  Post("You have infinite ammo.");
}
void Outfitted(PlayerRecord* p, const char*) {
  AllWeapons(p);
  AllPackItems(p);
}
void DoubleUp(PlayerRecord* p, const char*) {
  AllWeapons(p);
  PowerupOn(p, kPowerUpAkimbo);
}
void DeepBreath(PlayerRecord* p, const char*) {
  Restore(p);
  p->pack[1].percent = 100;
}
// Strips the player, then hands back a minimum. The grant of weapon 1 has to follow NoWeapons,
// which clears the whole array. Akimbo is left alone if already running, while delirium is
// requested unconditionally.
void Humbled(PlayerRecord* p, const char*) {
  gInfiniteAmmo = 0;
  gFullMap = 0;
  NoWeapons(p);
  NoAmmo(p);
  NoArmour(p);
  EmptyPack(p);
  NoKeys(p);
  PowerupOn(p, kPowerUpAkimbo);
  playerPowerupOn(p, kPowerUpDelirium);
  if (XSprite* x = PlayerX(p)) x->health(16);
  p->hasWeapon[1] = 1;
  p->weapon = 0;
  p->nextWeapon = 1;
}
void FilmIt(PlayerRecord*, const char* param) { Warp(param, true); }

// Indexed by cheat number, so the order must match the numbers in kCheats: entry 28 is WarpCheat,
// for example. A null entry calls nothing, yet CheatDispatch still marks cheats as used.
constexpr Effect kEffects[kCheatMax] = {
    nullptr,     nullptr,    Armour,    Pack,       ClipToggle, GodToggle, GodOff,    GodOn,
    Armory,      Offering,   Fired,     OldTimes,   Retardant,  Blind,     nullptr,   Mend,
    MapToggle,   Nothing,    Pack0,     Pack1,      Akimbo,     Boots,     Keys,      Invisible,
    Invulnerable, Delirious, Nothing,   FrameRate,  WarpCheat,  Infinite,  Bottomless, Outfitted,
    DoubleUp,    DeepBreath, Humbled,   Nothing,    FilmIt,
};

// ---- The saved-game block ------------------------------------------------------

class MessagesSave : public SaveHandler {
 public:
  // Clearing gPlayerMsg in a static constructor is sound because it is defined earlier in the same
  // file and so is constructed first.
  MessagesSave() : SaveHandler(SaveBlock::Messages) { gPlayerMsg.Clear(); }
  void Load() override {
    uint8_t block[kMessagesBlockSize];
    ReadBytes(block, sizeof block);
    messagesLoadBlock(block);
  }
  void Save() override {
    uint8_t block[kMessagesBlockSize];
    messagesSaveBlock(block);
    WriteBytes(block, sizeof block);
  }
};
MessagesSave gMessagesSave;

// The controller code of a typed code.
uint8_t ControllerCode(int code) { return code < 128 ? uint8_t(code) : gKeyTranslate[code & 0xFF]; }

}  // namespace

char cheatEncode(char c) { return Encode(c); }

// Inverts Encode by trying all 95 candidates, so the permutation is written down in one place
// only. A character that is nobody's image comes back unchanged, the terminator included.
char cheatDecode(char c) {
  for (int d = 32; d <= 126; d++)
    if (Encode(char(d)) == c) return char(d);
  return c;
}

// The returned text lives in a static buffer that the next successful call overwrites; copy it to
// keep it. An index outside the table yields a null text and number 0.
CheatInfo cheatRecord(int32_t index) {
  if (index < 0 || index >= kCheatCount) return {nullptr, 0, false};
  static char plain[kCodeSize];
  const CheatRecord& r = kCheats[index];
  for (int i = 0; i < kCodeSize; i++) plain[i] = cheatDecode(r.code[i]);
  return {plain, r.number, (r.flags & kTakesParameter) != 0};
}

// ---- PlayerMsg -----------------------------------------------------------------

void PlayerMsg::Clear() {
  m_nLength = 0;
  m_zText[0] = '\0';
}

void PlayerMsg::Term() {
  Clear();
  gInputMode = kInputGame;
}

// A full line refuses the character and stays intact. The terminator is rewritten each time, so
// m_zText is a valid string after every call.
bool PlayerMsg::AddChar(char ch) {
  if (m_nLength >= kPlayerMsgMax) return false;
  m_zText[m_nLength++] = ch;
  m_zText[m_nLength] = '\0';
  return true;
}

void PlayerMsg::DelChar() {
  if (m_nLength > 0) m_zText[--m_nLength] = '\0';
}

void PlayerMsg::Set(const char* text) {
  std::snprintf(m_zText, sizeof m_zText, "%s", text ? text : "");
  // Measured after the copy, since snprintf may have cut the text; the length must describe what
  // was stored. Null gives an empty line.
  m_nLength = int32_t(std::strlen(m_zText));
}

// The text is used by both calls before Term clears it and returns input to the game. Keys still
// waiting in the typed queue are then dropped.
void PlayerMsg::Send() {
  if (gConnectCount >= 2) netSendMessage(myconnectindex, m_zText);
  viewPostMessage(m_zText);
  Term();
  keyClearTyped();
}

// Takes at most one typed key per call and does nothing when none is waiting.
void PlayerMsg::ProcessKeys() {
  int code = keyReadTyped();
  if (!code) return;
  switch (code) {
    case kKeyBackSpace:
      if (Down(kKeyLCtrl) || Down(kKeyRCtrl))
        Clear();
      else
        DelChar();
      break;
    case kKeyEnter:
    case kKeyPadEnter:
      // A recognised cheat closes the line without sending, so its text does not go out to the
      // other players. That holds even when CheatDispatch declines to run it.
      if (CheatCheck(m_zText))
        Term();
      else
        Send();
      break;
    case kKeyEsc: Term(); break;
    default:
      if (code >= kKeyF1 && code <= kKeyF10) {
        CONTROL_ClearFunction(gamefunc_See_Chase_View);
        // F1 to F10 select macros 0 to 9, so F3 (61) takes entry 2. The macro replaces whatever
        // was typed and is sent at once.
        Set(CommbatMacro[code - kKeyF1]);
        Send();
        gKeyState[code].store(0);
        break;
      }
      // Codes beyond the name tables are ignored, as are keys whose entry is 0.
      if (code < kNumKeyCodes) {
        bool shift = Down(kKeyLShift) || Down(kKeyRShift);
        char c = shift ? ShiftNames[code] : ASCIINames[code];
        if (c) AddChar(c);
      }
      break;
  }
  // A key typed into the line does nothing in the game.
  uint8_t key = ControllerCode(code);
  // Both bindings of each game function are compared with the key's controller code. Code 0 is
  // excluded because it would match functions with an empty binding.
  for (int32_t f = 0; f < kNumGameFunctions; f++) {
    uint8_t key1 = 0, key2 = 0;
    CONTROL_GetKeyMap(f, &key1, &key2);
    if (key != 0 && (key1 == key || key2 == key)) CONTROL_ClearFunction(f);
  }
}

void PlayerMsg::Draw() {
  // Room for a full line, the cursor and the terminator. Bit 16 of the clock shows the cursor for
  // 16 ticks and hides it for the next 16.
  char line[kPlayerMsgMax + 2];
  std::snprintf(line, sizeof line, "%s%s", m_zText, (gGameClock.load() & 16) ? "_" : "");
  bool view3D = gViewMode == kViewModeNormal;
  int32_t x = 1 + (view3D ? gScaledWindow.left : 0);
  int32_t y = 1 + (view3D ? gScaledWindow.top : 0);
  // Moves the line below the player name rows, four players to a row: 5 players give (5 + 3) / 4 =
  // 2 rows.
  if (gViewSize >= 1) y += ((gNetPlayers + 3) / 4) * tileheight[kPlayerNameRow];
  overlayText(0, line, x, y, -128, 0, kAlignLeft, false);
  viewRedrawStatus();
}

// ---- Cheats --------------------------------------------------------------------

bool CheatCheck(const char* text) {
  // The line is raised to upper case and substituted, then compared with the table in that form,
  // so the plain codes are never rebuilt. Codes with a parameter match as a prefix and pass on the
  // rest: "warpto 1 2" hands over "+f+,", which is " 1 2" substituted. Other codes must match the
  // whole line. True means a code was recognised, not that it took effect.
  if (!text) return false;
  char line[kPlayerMsgMax + 1];
  std::snprintf(line, sizeof line, "%s", text);
  for (char* c = line; *c; c++) *c = Encode(char(std::toupper(uint8_t(*c))));
  for (const CheatRecord& r : kCheats) {
    size_t n = std::strlen(r.code);
    if (r.flags & kTakesParameter) {
      if (std::strncmp(line, r.code, n) != 0) continue;
      CheatDispatch(r.number, line + n);
      return true;
    }
    if (std::strcmp(line, r.code) == 0) {
      CheatDispatch(r.number, nullptr);
      return true;
    }
  }
  return false;
}

void CheatDispatch(int32_t nCheatCode, const char* param) {
  dassert(nCheatCode > kCheatNone && nCheatCode < kCheatMax);
  // The world of a demo is the recorded one.
  if (gDemo.recording || gDemo.playing) return;
  constexpr int32_t kFrameRate = 27;
  // Handled before the game type test, so the frame rate display works in every game type and does
  // not count as cheating.
  if (nCheatCode == kFrameRate) {
    FrameRate(nullptr, nullptr);
    return;
  }
  if (gGameSettings.gameType != 0) return;
  // Effects get a null parameter for codes that take none. The used flag is set afterwards, even
  // if the effect changed nothing, such as a warp to an invalid level.
  if (Effect effect = kEffects[nCheatCode]) effect(Player(), param);
  gCheatsUsed = 1;
}

// Also undoes what cheats may have left on the local player: invulnerability and the pack.
// CheatResetFlags clears only the global switches and touches no player.
void CheatReset() {
  PlayerRecord* p = Player();
  SetGod(p, false);
  ClearPack(p);
  CheatResetFlags();
}

void CheatResetFlags() {
  gCheatsUsed = 0;
  gUnclippedMovement = 0;
  gInfiniteAmmo = 0;
  gFullMap = 0;
}

void messagesSaveBlock(uint8_t out[kMessagesBlockSize]) { out[0] = gCheatsUsed; }

// Any nonzero byte is read as 1, so the flag holds only 0 or 1 after loading.
void messagesLoadBlock(const uint8_t in[kMessagesBlockSize]) { gCheatsUsed = in[0] ? 1 : 0; }

// Clears the typed line as well, but unlike CheatResetFlags leaves gUnclippedMovement as it is.
void messagesResetState() {
  gPlayerMsg.Clear();
  gInfiniteAmmo = gFullMap = gCheatsUsed = 0;
}
