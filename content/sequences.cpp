// Animation sequences (type "SEQ", found by id): the ids that the trigger
// and effect modules start, the world's animated walls and surfaces, plus a
// looping and a removing one for tests.  The format is the sequence module's.
#include <cstdio>
#include <iterator>
#include <vector>

#include "content/art.h"
#include "content/kit.h"
#include "src/lib/bytes.h"
#include "src/seq.h"

namespace content {

namespace {

struct SeqDef {
  int id;
  int frames;
  int ticksPerFrame;  // 120 Hz clock units
  uint32_t flags;
  int firstTile;      // frame f shows firstTile + f * tileStep
  int tileStep;
  int triggerFrame;   // -1 none
  int soundId;        // started by frame 0 when not 0
  int shadeStep = 0;  // frame f has shade f * shadeStep
  uint32_t word0 = kFrameTransparent;  // appearance bits of every frame
  uint32_t word1 = 0;
};

// Actors: a live monster blocks and is struck (flags 0x1101 kept), a dying
// one neither; missiles and blasts are opaque and let shots pass.  Puffs,
// sparks and smoke are see-through and let shots pass too, or a burst of
// puffs would shield what it came from; traps, switches and the world's
// animated surfaces stop shots.
constexpr uint32_t kLive0 = kFrameBlocking | kFrameHitByVectors, kLive1 = kFrameFlags_1000;
constexpr uint32_t kDead0 = 0, kOpaque0 = 0;
constexpr uint32_t kStruck0 = kFrameTransparent | kFrameHitByVectors;
constexpr uint32_t kMon0 = kLive0, kMon1 = kLive1 | kFrameFlags2_8;
// A frame's own size: the effects' pictures are drawn small (a puff 64
// units across, a spark 32, smoke 72), since their records keep the
// sprite's full size and a puff struck on a wall close by, or a shell
// thrown out beside the eyes, would cover the view.  A spent shell is as
// long as a hand is wide.  A splash of blood is smaller still, 16: a blow
// at arm's length throws it off just before the eyes of the one struck, or
// of the striker.
constexpr uint32_t Size(uint32_t x, uint32_t y) { return (x << kFrameXRepeatShift) | (y << kFrameYRepeatShift); }
constexpr uint32_t kPuff0 = kFrameTransparent | Size(8, 8), kSpark0 = kFrameTransparent | Size(8, 8);
constexpr uint32_t kSplash0 = kFrameTransparent | Size(4, 4);
constexpr uint32_t kSmoke0 = kFrameTransparent | Size(12, 12), kSpent0 = Size(6, 6);
// Shade tables of the palette kit by number: the monsters' tints.
enum : uint32_t { kPalRed = 12, kPalGreen = 13, kPalGray = 5, kPalFlame = 9, kPalCold = 10 };
constexpr uint32_t Pal(uint32_t n) { return n << kFramePaletteShift; }
// A player's body is the robed figure at 40 x 24 (at 12 high when crouched),
// low enough for the sample maps' smaller rooms.
constexpr uint32_t kPlayerSize = (40u << kFrameXRepeatShift) | (24u << kFrameYRepeatShift);
constexpr uint32_t kPlayerCrouched = (40u << kFrameXRepeatShift) | (12u << kFrameYRepeatShift);

const SeqDef kSequences[] = {
    // Traps, switches and guns started by sprite commands.
    {35, 3, 8, 0, kTileBlink, 1, 2, 0, 0, kStruck0},
    {36, 3, 8, 0, kTileBlink, 1, 2, 0, 0, kStruck0},
    {37, 2, 8, 0, kTileBlink, 1, -1, 0, 0, kStruck0},
    {38, 3, 8, 0, kTileBlink, 1, 2, 0, 0, kStruck0},
    {39, 2, 8, kSeqLoop, kTileBlink + 1, 1, 1, 0, 0, kStruck0},
    {40, 1, 8, 0, kTileBlink, 0, -1, 0, 0, kStruck0},
    // Effects: puffs, sparks, splashes and smoke that remove themselves.
    {6, 3, 8, kSeqRemove, kTileEffectPuff, 0, -1, 0, 0, kPuff0},
    {7, 3, 8, kSeqRemove, kTileEffectPuff, 0, -1, 0, 0, kPuff0},
    {8, 2, 8, kSeqRemove, kTileEffectSpark, 0, -1, 0, 0, kSpark0},
    {11, 3, 8, kSeqRemove, kTileEffectSmoke, 0, -1, 0, 0, kSmoke0},
    {30, 3, 8, kSeqRemove, kTileEffectSmoke, 0, -1, 0, 0, kSmoke0},
    {42, 2, 8, kSeqRemove, kTileEffectSpark, 0, -1, 0, 0, kSpark0},
    {43, 2, 8, kSeqRemove, kTileEffectSpark, 0, -1, 0, 0, kSpark0},
    {44, 3, 8, kSeqRemove, kTileEffectPuff, 0, -1, 0, 0, kPuff0},
    {45, 3, 8, kSeqRemove, kTileEffectPuff, 0, -1, 0, 0, kPuff0},
    {46, 3, 8, kSeqRemove, kTileEffectSmoke, 0, -1, 0, 0, kSmoke0},
    {47, 3, 8, kSeqRemove, kTileEffectSmoke, 0, -1, 0, 0, kSmoke0},
    {48, 2, 8, kSeqRemove, kTileEffectSpark, 0, -1, 0, 0, kSpark0},
    // What a struck body throws off (effects 0-3).
    {49, 3, 8, kSeqRemove, kTileEffectSplash, 0, -1, 0, 0, kSplash0},
    {50, 3, 8, kSeqRemove, kTileEffectSplash, 0, -1, 0, 0, kSplash0},
    {51, 3, 8, kSeqRemove, kTileEffectSplash, 0, -1, 0, 0, kSplash0},
    {52, 3, 8, kSeqRemove, kTileEffectSplash, 0, -1, 0, 0, kSplash0},
    {55, 2, 8, kSeqRemove, kTileEffectSmoke, 0, -1, 0, 0, kSmoke0},
    {56, 2, 8, kSeqRemove, kTileEffectSmoke, 0, -1, 0, 0, kSmoke0},
    {57, 2, 8, kSeqRemove, kTileEffectSmoke, 0, -1, 0, 0, kSmoke0},
    {58, 2, 8, kSeqRemove, kTileEffectSmoke, 0, -1, 0, 0, kSmoke0},
    {60, 3, 8, kSeqRemove, kTileEffectPuff, 0, -1, 0, 0, kPuff0},
    // The spent casings (62-64) and shells (65-67) the guns throw out,
    // tumbling (no removal: they land and stay).
    {62, 2, 4, kSeqLoop, kTileSpentCasing, 0, -1, 0, 0, kSpent0},
    {63, 2, 4, kSeqLoop, kTileSpentCasing, 0, -1, 0, 0, kSpent0},
    {64, 2, 4, kSeqLoop, kTileSpentCasing, 0, -1, 0, 0, kSpent0},
    {65, 2, 4, kSeqLoop, kTileSpentShell, 0, -1, 0, 0, kSpent0},
    {66, 2, 4, kSeqLoop, kTileSpentShell, 0, -1, 0, 0, kSpent0},
    {67, 2, 4, kSeqLoop, kTileSpentShell, 0, -1, 0, 0, kSpent0},
    {70, 3, 8, kSeqRemove, kTileEffectSmoke, 0, -1, 0, 0, kSmoke0},
    // The actors' explosions, started by detonations without a check.
    {3, 4, 8, 0, kTileBlast, 1, -1, 0, 0, kOpaque0},
    {4, 4, 8, 0, kTileBlast, 1, -1, 0, 0, kOpaque0},
    {5, 4, 10, 0, kTileBlast, 1, -1, 0, 0, kOpaque0},
    {9, 4, 6, 0, kTileBlast, 1, -1, 0, 0, kOpaque0},
    // Missiles in flight; the trigger frames make the trails of their clients.
    {0, 4, 4, kSeqLoop, kTileFlame, 1, -1, 0, 0, kOpaque0},
    {1, 4, 5, kSeqLoop, kTileFlame, 1, -1, 0, 0, kOpaque0},
    {2, 2, 6, kSeqLoop, kTileBolt, 1, -1, 0, 0, kOpaque0},
    {22, 4, 4, kSeqLoop, kTileFlame, 1, 1, 0, 0, kOpaque0},
    {23, 2, 6, kSeqLoop, kTileBolt, 1, 1, 0, 0, kOpaque0},
    {27, 4, 4, kSeqLoop, kTileFlame, 1, -1, 0, 0, kOpaque0},
    {29, 2, 6, kSeqLoop, kTileBolt, 1, -1, 0, 0, kOpaque0},
    {61, 2, 6, kSeqLoop, kTileBolt, 1, 1, 0, 0, kOpaque0},
    // A spent missile's last puff, which removes it.
    {20, 3, 6, kSeqRemove, kTileBlast, 1, -1, 0, 0, kOpaque0},
    // A thing striking something, and things breaking; 25 and 26 turn the
    // thing into another on their last frame.
    {24, 2, 6, 0, kTileEffectSpark, 0, -1, 0, 0, kOpaque0},
    {12, 3, 8, 0, kTileBlast, 1, -1, 0, 0, kOpaque0},
    {15, 3, 8, 0, kTileBlast, 1, -1, 0, 0, kOpaque0},
    {19, 3, 8, 0, kTileBlast, 1, -1, 0, 0, kOpaque0},
    {21, 3, 8, 0, kTileBlast, 1, -1, 0, 0, kOpaque0},
    {25, 3, 8, 0, kTileBlast, 1, 2, 0, 0, kOpaque0},
    {26, 3, 8, 0, kTileBlast, 1, 2, 0, 0, kOpaque0},
    {28, 3, 8, 0, kTileBlast, 1, -1, 0, 0, kOpaque0},
    // The monsters: every frame of a live one blocks, is struck by shots and
    // is a candidate for aiming (flags 0x1101 and flags2 bit 3 kept).
    // Attacks have a trigger frame after the first; the sequences a state
    // leaves when they end do not loop; deaths leave the corpse on their last
    // frame's trigger.  The cultist (type 201, 4096 on): standing, its deaths,
    // the recoils (4100, 4101), firing, throwing and firing low (4102-4104),
    // walking, swimming, crawling and lying.  4099 is also the burning run of
    // type 240, the deaths of which are 4111 and 4112.
    {4096, 1, 8, kSeqLoop, kTileFigure, 0, -1, 0, 0, kMon0, kMon1},
    {4097, 3, 8, 0, kTileFigure + 3, 1, 2, 0, 0, kDead0},
    {4098, 3, 6, 0, kTileFigure + 3, 1, 2, 0, 0, kDead0},
    {4099, 4, 10, 0, kTileFigure + 1, 1, 3, 0, 0, kMon0, kMon1 | Pal(kPalFlame)},
    {4100, 2, 8, 0, kTileFigure + 3, 0, -1, 0, 0, kMon0, kMon1},
    {4101, 2, 8, 0, kTileFigure + 3, 0, -1, 0, 0, kMon0, kMon1},
    {4102, 3, 8, 0, kTileFigure, 0, 1, 0, 0, kMon0, kMon1},
    {4103, 3, 8, 0, kTileFigure, 0, 1, 0, 0, kMon0, kMon1},
    {4104, 3, 8, 0, kTileFigure + 4, 0, 1, 0, 0, kMon0, kMon1},
    {4105, 2, 12, kSeqLoop, kTileFigure + 1, 1, -1, 0, 0, kMon0, kMon1},
    {4109, 2, 12, kSeqLoop, kTileFigure + 1, 1, -1, 0, 0, kMon0, kMon1 | Pal(kPalCold)},
    {4110, 2, 12, kSeqLoop, kTileFigure + 4, 1, -1, 0, 0, kMon0, kMon1},
    {4111, 3, 8, 0, kTileFigure + 3, 1, 2, 0, 0, kDead0},
    {4112, 3, 8, 0, kTileFigure + 3, 1, 2, 0, 0, kDead0},
    {4113, 1, 8, kSeqLoop, kTileFigure + 5, 0, -1, 0, 0, kMon0, kMon1},
    // The shotgun cultist (type 202, 11520 on), reddish, the same set.
    {11520, 1, 8, kSeqLoop, kTileFigure, 0, -1, 0, 0, kMon0, kMon1 | Pal(kPalRed)},
    {11521, 3, 8, 0, kTileFigure + 3, 1, 2, 0, 0, kDead0},
    {11522, 3, 6, 0, kTileFigure + 3, 1, 2, 0, 0, kDead0},
    {11523, 3, 10, 0, kTileFigure + 3, 1, 2, 0, 0, kDead0},
    {11524, 2, 8, 0, kTileFigure + 3, 0, -1, 0, 0, kMon0, kMon1 | Pal(kPalRed)},
    {11525, 2, 8, 0, kTileFigure + 3, 0, -1, 0, 0, kMon0, kMon1 | Pal(kPalRed)},
    {11526, 3, 10, 0, kTileFigure, 0, 1, 0, 0, kMon0, kMon1 | Pal(kPalRed)},
    {11527, 3, 8, 0, kTileFigure, 0, 1, 0, 0, kMon0, kMon1 | Pal(kPalRed)},
    {11528, 3, 10, 0, kTileFigure + 4, 0, 1, 0, 0, kMon0, kMon1 | Pal(kPalRed)},
    {11529, 2, 12, kSeqLoop, kTileFigure + 1, 1, -1, 0, 0, kMon0, kMon1 | Pal(kPalRed)},
    {11533, 2, 12, kSeqLoop, kTileFigure + 1, 1, -1, 0, 0, kMon0, kMon1 | Pal(kPalRed)},
    {11534, 2, 12, kSeqLoop, kTileFigure + 4, 1, -1, 0, 0, kMon0, kMon1 | Pal(kPalRed)},
    {11537, 1, 8, kSeqLoop, kTileFigure + 5, 0, -1, 0, 0, kMon0, kMon1 | Pal(kPalRed)},
    // The axe zombie (types 203, 205, 244 and the burning 241 and 242, 4352
    // on), greenish: standing, knocked down (also its first death), its
    // deaths, the burning run (4355), the recoils, the hack (4358), walking,
    // rising, lying, standing up (a trigger for its groan) and buried.
    {4352, 1, 8, kSeqLoop, kTileFigure, 0, -1, 0, 0, kMon0, kMon1 | Pal(kPalGreen)},
    {4353, 3, 8, 0, kTileFigure + 3, 1, 2, 0, 0, kDead0, Pal(kPalGreen)},
    {4354, 3, 6, 0, kTileFigure + 3, 1, 2, 0, 0, kDead0, Pal(kPalGreen)},
    {4355, 2, 10, kSeqLoop, kTileFigure + 1, 1, -1, 0, 0, kMon0, kMon1 | Pal(kPalFlame)},
    {4356, 2, 8, 0, kTileFigure + 3, 0, -1, 0, 0, kMon0, kMon1 | Pal(kPalGreen)},
    {4357, 2, 8, 0, kTileFigure + 3, 0, -1, 0, 0, kMon0, kMon1 | Pal(kPalGreen)},
    {4358, 3, 12, 0, kTileFigure, 1, 1, 0, 0, kMon0, kMon1 | Pal(kPalGreen)},
    {4359, 3, 8, 0, kTileFigure + 3, 1, 2, 0, 0, kDead0, Pal(kPalGreen)},
    {4360, 2, 16, kSeqLoop, kTileFigure + 1, 1, -1, 0, 0, kMon0, kMon1 | Pal(kPalGreen)},
    {4361, 3, 30, 0, kTileFigure + 5, -1, -1, 0, 0, kMon0, kMon1 | Pal(kPalGreen)},
    {4362, 1, 8, kSeqLoop, kTileFigure + 5, 0, -1, 0, 0, kMon0, kMon1 | Pal(kPalGreen)},
    {4363, 3, 12, 0, kTileFigure + 5, -1, 1, 0, 0, kMon0, kMon1 | Pal(kPalGreen)},
    {4364, 1, 8, kSeqLoop, kTileFigure + 5, 0, -1, 0, 24, kMon0, kMon1 | Pal(kPalGreen)},
    {4365, 3, 8, 0, kTileFigure + 3, 1, 2, 0, 0, kDead0, Pal(kPalFlame)},
    {4366, 3, 8, 0, kTileFigure + 3, 1, -1, 0, 0, kDead0, Pal(kPalGreen)},
    // The fat zombie (type 204, 4608 on), grey: standing, its deaths, the
    // recoils, the hack and throw (4614), walking (it also side-steps on it,
    // so it ends), the spit (4617) and the burning deaths.
    {4608, 1, 8, kSeqLoop, kTileFigure, 0, -1, 0, 0, kMon0, kMon1 | Pal(kPalGray)},
    {4609, 3, 8, 0, kTileFigure + 3, 1, -1, 0, 0, kDead0, Pal(kPalGray)},
    {4610, 3, 6, 0, kTileFigure + 3, 1, -1, 0, 0, kDead0, Pal(kPalGray)},
    {4611, 3, 10, 0, kTileFigure + 3, 1, -1, 0, 0, kDead0, Pal(kPalGray)},
    {4612, 2, 8, 0, kTileFigure + 3, 0, -1, 0, 0, kMon0, kMon1 | Pal(kPalGray)},
    {4613, 2, 8, 0, kTileFigure + 3, 0, -1, 0, 0, kMon0, kMon1 | Pal(kPalGray)},
    {4614, 3, 14, 0, kTileFigure, 0, 1, 0, 0, kMon0, kMon1 | Pal(kPalGray)},
    {4616, 4, 16, 0, kTileFigure + 1, 1, -1, 0, 0, kMon0, kMon1 | Pal(kPalGray)},
    {4617, 3, 14, 0, kTileFigure, 0, 1, 0, 0, kMon0, kMon1 | Pal(kPalGray)},
    {4618, 3, 8, 0, kTileFigure + 3, 1, -1, 0, 0, kDead0, Pal(kPalFlame)},
    {4619, 3, 8, 0, kTileFigure + 3, 1, -1, 0, 0, kDead0, Pal(kPalGray)},
    // The other burning runs (types 239 and 253) and their deaths.
    {12547, 4, 10, 0, kTileFigure + 1, 1, 3, 0, 0, kMon0, kMon1 | Pal(kPalFlame)},
    {12551, 3, 8, 0, kTileFigure + 3, 1, 2, 0, 0, kDead0, Pal(kPalFlame)},
    {10755, 4, 10, 0, kTileFigure + 1, 1, 3, 0, 0, kMon0, kMon1 | Pal(kPalFlame)},
    {10764, 3, 8, 0, kTileFigure + 3, 1, 2, 0, 0, kDead0, Pal(kPalFlame)},
    // The players' bodies (12032 on): standing, three deaths (blown apart,
    // the body is gone), running,
    // swimming, crouching low, rising again (its trigger frame heals),
    // the corpse, the soul state (hit by shots; its last frame's trigger
    // ends it) and the two deaths from it.
    {12032, 1, 8, kSeqLoop, kTileFigure, 0, -1, 0, 0, kLive0 | kPlayerSize, kLive1},
    {12033, 3, 8, 0, kTileFigure + 3, 1, -1, 0, 0, kDead0 | kPlayerSize},
    {12034, 3, 6, 0, kTileFigure + 3, 1, -1, 0, 0, kDead0 | kPlayerSize, kFrameFlags_8000},
    {12035, 3, 10, 0, kTileFigure + 3, 1, -1, 0, 0, kDead0 | kPlayerSize},
    {12040, 3, 8, kSeqLoop, kTileFigure, 1, -1, 0, 0, kLive0 | kPlayerSize, kLive1},
    {12041, 3, 12, kSeqLoop, kTileFigure, 1, -1, 0, 0, kLive0 | kPlayerSize, kLive1},
    {12042, 1, 8, kSeqLoop, kTileFigure, 0, -1, 0, 0, kLive0 | kPlayerCrouched, kLive1},
    {12046, 3, 10, 0, kTileFigure + 5, -1, 2, 0, 0, kLive0 | kPlayerSize, kLive1},
    {12047, 1, 8, 0, kTileFigure + 5, 0, -1, 0, 0, kDead0 | kPlayerSize},
    {12048, 8, 60, 0, kTileFigure + 5, 0, 7, 0, 0, kFrameHitByVectors | kPlayerSize},
    {12049, 3, 8, 0, kTileFigure + 3, 1, -1, 0, 0, kDead0 | kPlayerSize},
    {12050, 3, 8, 0, kTileFigure + 3, 1, -1, 0, 0, kDead0 | kPlayerSize},
    // The two-headed hound's (type 227) fall that it rises from as a 228;
    // the rest of both forms is in kMonsterSets.
    {9729, 3, 10, 0, kTileBeast + 2, 0, -1, 0, 0, kDead0, Pal(kPalFlame)},
    // For tests: one that loops through the oscillating tile's frames, one
    // that removes its object.
    {1000, 5, 4, kSeqLoop, kTilePulse, 1, 4, 0, 0, kStruck0},
    {1001, 3, 4, kSeqRemove, kTilePulse, 1, -1, 0, 0, kStruck0},
    // The world: an animated wall, a glowing floor, a flickering ceiling and
    // a masked grate that blinks between two palettes.
    {1002, 3, 12, kSeqLoop, kTileBlink, 1, -1, 0, 0, kStruck0},
    {1003, 5, 8, kSeqLoop, kTilePulse, 1, -1, 0, -4, kStruck0},
    {1004, 2, 16, kSeqLoop, kTileCeiling, 0, -1, 0, 8, kStruck0},
    {1005, 2, 24, kSeqLoop, kTileGrate, 0, 1, 0, 0, kStruck0},
};

// The other monsters by what each sequence shows, from the type's first
// sequence: at rest (long, so that a state that leaves when its sequence
// ends keeps thinking a while), moving, hurt, attacking (the trigger on the
// second frame), a statue waking, and dying onto the dead frame.  Frames
// come from the kind's four-frame set: rest, move, attack, dead.
struct MonsterSet {
  int base;
  int tile;
  uint32_t palette;  // Pal(n) or 0
  std::vector<int> rest, move, hurt, attack, wake, deaths;
  bool restTriggers = false;  // the rest sequence is also an attack's (the spider mother's birth)
};

const MonsterSet kMonsterSets[] = {
    // Gargoyles 206 and 207, their statues 208 and 209, the ghost 210.
    {4864, kTileWinged, Pal(kPalGray), {0}, {}, {5}, {6}, {}, {1, 2, 3}},
    {5120, kTileWinged, Pal(kPalRed), {0}, {}, {5}, {6, 7}, {}, {1, 2, 3}},
    {11008, kTileWinged, Pal(kPalGray), {0}, {}, {}, {}, {6}, {1, 2, 3}},
    {11264, kTileWinged, Pal(kPalRed), {0}, {}, {}, {}, {6}, {1, 2, 3}},
    {5376, kTileWinged, Pal(kPalCold), {0}, {}, {4, 5}, {6}, {}, {1, 2, 3}},
    // The hound 211, the hand 212.
    {5632, kTileBeast, Pal(kPalRed), {0}, {8}, {4, 5}, {6, 7}, {}, {1, 2, 3}},
    {5888, kTileHand, 0, {0}, {6}, {5}, {7}, {}, {1, 2, 3}},
    // Spiders 213 to 216; the mother gives birth on her rest sequence.
    {6144, kTileSpider, 0, {0}, {7}, {}, {6, 8}, {}, {1, 2, 3}},
    {6400, kTileSpider, Pal(kPalGreen), {0}, {7}, {}, {6}, {}, {1, 2, 3}},
    {6656, kTileSpider, Pal(kPalRed), {0}, {7}, {}, {6, 8}, {}, {1, 2, 3}},
    {6912, kTileSpider, Pal(kPalFlame), {0}, {7}, {}, {8}, {}, {1, 2, 3}, true},
    // The gill 217 (walking 9, swimming 10), the bone eel 218, the bat 219,
    // the rat 220.
    {7168, kTileFigure, Pal(kPalGreen), {0}, {9, 10}, {5}, {6, 7}, {}, {1, 2, 3}},
    {7424, kTileEel, 0, {0}, {}, {5}, {7}, {}, {1, 2, 3}},
    {7680, kTileWinged, 0, {0}, {6}, {5}, {7}, {}, {1, 2, 3}},
    {7936, kTileBeast, Pal(kPalGray), {0}, {7}, {}, {6}, {}, {1, 2, 3}},
    // The two-headed hound 227 and its risen form 228, the tchern 229.
    {9728, kTileBeast, Pal(kPalFlame), {0}, {7}, {4, 5}, {6}, {}, {}},
    {9984, kTileBeast, Pal(kPalFlame), {0}, {7}, {5}, {6}, {}, {1, 2, 3}},
    {10240, kTileBeast, Pal(kPalRed), {0}, {8}, {5}, {6, 7}, {}, {1, 2, 3}},
    // The innocent 245 (its burning run 12547 is above).
    {12544, kTileFigure, 0, {0}, {6}, {4, 5}, {}, {}, {1, 2}},
};

std::vector<SeqDef> MonsterSequences() {
  std::vector<SeqDef> out;
  for (const MonsterSet& m : kMonsterSets) {
    uint32_t live1 = kMon1 | m.palette;
    // The robed figure's frames: 1 and 2 step, 4 leans into an attack, 5 lies.
    bool figure = m.tile == kTileFigure;
    int attackTile = m.tile + (figure ? 4 : 2), deadTile = m.tile + (figure ? 5 : 3);
    for (int o : m.rest)
      out.push_back({m.base + o, m.restTriggers ? 3 : 2, 30, 0, m.tile, m.restTriggers ? 0 : 1,
                     m.restTriggers ? 1 : -1, 0, 0, kMon0, live1});
    for (int o : m.move) out.push_back({m.base + o, 2, 30, 0, m.tile + 1, figure ? 1 : -1, -1, 0, 0, kMon0, live1});
    for (int o : m.hurt) out.push_back({m.base + o, 2, 8, 0, attackTile, 0, -1, 0, 4, kMon0, live1});
    for (int o : m.attack) out.push_back({m.base + o, 3, 10, 0, attackTile, 0, 1, 0, 0, kMon0, live1});
    for (int o : m.wake) out.push_back({m.base + o, 3, 12, 0, m.tile, 0, -1, 0, -6, kMon0, live1});
    for (int o : m.deaths) out.push_back({m.base + o, 2, 8, 0, attackTile, deadTile - attackTile, -1, 0, 0, kDead0, m.palette});
  }
  return out;
}

Bytes Sequence(const SeqDef& def) {
  Bytes out(size_t(kSeqHeaderSize + kSeqFrameSize * def.frames));
  seqWriteHeader(out.data(), {kSeqVersion, int16_t(def.frames), int16_t(def.ticksPerFrame), int16_t(def.soundId),
                              def.flags});
  for (int f = 0; f < def.frames; f++) {
    int tile = def.firstTile + f * def.tileStep;
    if (tile < 0 || tile > int(kFrameTileMask)) Fail("sequence %d: tile %d out of range", def.id, tile);
    uint32_t w0 = uint32_t(tile) | def.word0;
    uint32_t w1 = (uint32_t(f * def.shadeStep) & kFrameShadeMask) | def.word1;
    if (def.id == 1005 && f == 1) w1 |= 1u << kFramePaletteShift;
    if (f == def.triggerFrame) w1 |= kFrameTrigger;
    if (f == 0 && def.soundId != 0) w1 |= kFrameSound;
    PutLE32(&out[size_t(kSeqHeaderSize + kSeqFrameSize * f)], w0);
    PutLE32(&out[size_t(kSeqHeaderSize + kSeqFrameSize * f + 4)], w1);
  }
  if (seqCheck(out.data(), uint32_t(out.size())) != SeqFault::None) Fail("sequence %d is not playable", def.id);
  return out;
}

}  // namespace

void MakeSequences(Kit& kit) {
  std::vector<SeqDef> all(std::begin(kSequences), std::end(kSequences));
  std::vector<SeqDef> monsters = MonsterSequences();
  all.insert(all.end(), monsters.begin(), monsters.end());
  for (const SeqDef& def : all) {
    char name[16];
    std::snprintf(name, sizeof name, "SEQ%04d", def.id);
    kit.WriteEntry(name, "SEQ", Sequence(def), def.id);
  }
}

}  // namespace content
