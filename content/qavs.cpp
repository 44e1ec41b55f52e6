// The 2-D overlay animations (type "QAV"): the 125 weapon animations by id
// 0..124, the choke overlay (518) and the menus' drip ("BDRIP").  Each is a
// 36-byte header and frames of 204 bytes with eight 24-byte layers; the
// weapons' are drawn with their origin at (160, 220) of the 320 x 200
// screen, so the pictures stand up from the bottom edge.  Trigger frames are
// where the state machine's fire routines act: their numbers lie within each
// routine's range (shotgun barrels 1..4, the spread's steps 1..14, the tesla
// records 1..6, the voodoo pricks 1..5).
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "content/art.h"
#include "content/kit.h"
#include "src/lib/bytes.h"

namespace content {

namespace {

constexpr int kHeaderSize = 36, kFrameSize = 204, kLayerSize = 24, kLayers = 8;
constexpr int kUnit = 0x10000;
constexpr int kMirror = 0x100;
constexpr int kWeaponQavs = 125;
constexpr int kChokeQavId = 518;
constexpr int kSoundClick = 400;
constexpr int kSoundFuse = 351;

struct Layer {
  int tile, x, y;
  int zoom = kUnit;
  int flags = 0;
  int shade = 0;
  int angle = 0;
};
using Pose = std::vector<Layer>;

struct Frame {
  Pose layers;
  int trigger = 0;
  int sound = 0;
};

struct Anim {
  int tpf;
  std::vector<Frame> frames;
};

Bytes Encode(const Anim& a) {
  if (a.frames.empty() || a.tpf <= 0) Fail("a QAV needs frames and a frame time");
  Bytes out(size_t(kHeaderSize + kFrameSize * int(a.frames.size())));
  PutLE32(&out[8], int32_t(a.frames.size()));
  PutLE32(&out[12], a.tpf);
  PutLE32(&out[16], a.tpf * int32_t(a.frames.size()));
  for (size_t f = 0; f < a.frames.size(); f++) {
    const Frame& fr = a.frames[f];
    if (fr.layers.size() > size_t(kLayers)) Fail("a QAV frame holds at most %d layers", kLayers);
    uint8_t* frame = &out[kHeaderSize + kFrameSize * f];
    PutLE32(frame + 0, fr.trigger);
    PutLE32(frame + 4, fr.sound);
    for (size_t l = 0; l < fr.layers.size(); l++) {
      const Layer& L = fr.layers[l];
      uint8_t* layer = frame + 12 + kLayerSize * l;
      PutLE32(layer + 0, L.tile);
      PutLE32(layer + 4, L.x);
      PutLE32(layer + 8, L.y);
      PutLE32(layer + 12, L.zoom);
      PutLE32(layer + 16, L.flags);
      layer[20] = uint8_t(int8_t(L.shade));
      layer[21] = 0;
      PutLE16(layer + 22, uint16_t(L.angle));
    }
  }
  return out;
}

// ---- poses ----

Pose Shift(Pose p, int dx, int dy) {
  for (Layer& l : p) l.x += dx, l.y += dy;
  return p;
}
Pose operator+(Pose a, const Pose& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The other hand's copy: mirrored about the screen's middle.
Pose Mirror(Pose p) {
  for (Layer& l : p) l.x = -l.x, l.flags ^= kMirror;
  return p;
}
Pose Pair(const Pose& p) { return Shift(p, 25, 0) + Mirror(Shift(p, 25, 0)); }
Pose Darker(Pose p, int by) {
  for (Layer& l : p) l.shade += by;
  return p;
}

Pose Flash(int x, int y, int zoom = kUnit) { return {{kTileViewMuzzleFlash, x, y, zoom}}; }
Pose Lighter() { return {{kTileViewLighter, -70, -30}}; }

// The weapons at rest.
Pose Pitchfork() { return {{kTileViewPitchfork, 45, -45}}; }
Pose FlarePistol() { return {{kTileViewFlarePistol, 45, -30}}; }
Pose Shotgun() { return {{kTileViewShotgun, 35, -45}}; }
Pose TommyGun() { return {{kTileViewTommyGun, 30, -45}}; }
Pose Napalm() { return {{kTileViewNapalm, 35, -45}}; }
Pose Bundle() { return {{kTileViewTNT, 60, -35}, {kTileViewHand, 60, -5}}; }
Pose SprayCan() { return {{kTileViewSprayCan, 60, -40}, {kTileViewHand, 60, -5}}; }
Pose Tesla() { return {{kTileViewTesla, 30, -45}}; }
Pose Leech() { return {{kTileViewLeech, 45, -50}}; }
Pose Voodoo() { return {{kTileViewVoodoo, -20, -35}, {kTileViewHand, -20, -5}}; }
Pose ProximityBomb() { return {{kTileViewProximity, 55, -25}, {kTileViewHand, 55, -5}}; }
Pose RemoteBomb() { return {{kTileViewRemote, 55, -25}, {kTileViewHand, 55, -5}}; }
Pose Detonator() { return {{kTileViewDetonator, -60, -25}}; }
Pose Claws() { return Pair({{kTileViewClaw, 35, -40}}); }
Pose EmptyHand() { return {{kTileViewHand, 60, -5}}; }

// ---- animations ----

Anim Still(const Pose& p, int tpf = 24) { return {tpf, {{p}, {Shift(p, 0, 2)}}}; }
Anim Raise(const Pose& p, int sound = 0) {
  Anim a{4, {}};
  for (int k = 0; k < 4; k++) a.frames.push_back({Shift(p, 0, 80 - 80 * k / 3)});
  a.frames[0].sound = sound;
  return a;
}
Anim Lower(const Pose& p) {
  Anim a{4, {}};
  for (int k = 0; k < 4; k++) a.frames.push_back({Shift(p, 0, 80 * (k + 1) / 4)});
  return a;
}
// A shot: the flash and the kick on the trigger frame and the frame after
// it (the view draws a tick after the trigger ran, one frame on), then the
// weapon settles.  More triggers fire on later frames (the guns of a pair).
Anim Shot(const Pose& p, const Pose& flash, std::vector<int> triggers, int settle = 3, int tpf = 4) {
  Anim a{tpf, {}};
  for (int trigger : triggers) {
    a.frames.push_back({Shift(p, 0, 8) + flash, trigger});
    a.frames.push_back({Shift(p, 0, 6) + flash});
  }
  for (int k = settle; k > 0; k--) a.frames.push_back({Shift(p, 0, 2 * k)});
  return a;
}
// A looped burst: the trigger on the first frame.
Anim Burst(const Pose& p, const Pose& flash, int trigger) {
  return {4, {{Shift(p, 0, 5) + flash, trigger}, {Shift(p, 0, 2)}}};
}
// The spread: one step of the sweep per frame.
Anim Sweep(const Pose& p, const Pose& flash) {
  Anim a{3, {}};
  for (int t = 1; t <= 14; t++) a.frames.push_back({Shift(p, (t - 1) * 4 - 28, 5) + flash, t});
  return a;
}
// Something thrown (the trigger as the arm swings forward) or dropped.
Anim Throw(const Pose& held) {
  return {4, {{Shift(held, 0, 25)}, {Shift(held, -10, 10)}, {Shift(held, -20, -30), 1}, {Shift(EmptyHand(), 0, 40)}}};
}
Anim Drop(const Pose& held) {
  return {4, {{Shift(held, 0, 20)}, {Shift(held, 0, 60), 1}, {Shift(EmptyHand(), 0, 60)}}};
}
// A fuse burning in hand: the trigger on the last frame, when it blows.
Anim Fuse(const Pose& held, int frames) {
  Anim a{30, {}};
  for (int k = 0; k < frames; k++) {
    Pose spark = k % 2 ? Pose{{kTileViewSpark, 60, -62, kUnit / 2}} : Pose{};
    a.frames.push_back({held + Lighter() + spark});
  }
  a.frames.front().sound = kSoundFuse;
  a.frames.back().trigger = 1;
  return a;
}
Anim Blast() {
  Anim a{6, {}};
  for (int k = 0; k < 4; k++) a.frames.push_back({{{kTileBlast + k, 40, -40, kUnit * (2 + k) / 2}}});
  return a;
}
// The shotgun's reload: the breech drops, the spent shells fly (trigger),
// new ones go in.
Anim Reload(const Pose& gun) {
  Pose open = Shift(gun, 0, 25);
  for (Layer& l : open) l.angle = 96;
  Pose shell{{kTileViewShell, 10, -30}};
  return {5, {{open}, {open, 1}, {open + shell}, {open + Shift(shell, 10, 15)}, {Shift(gun, 0, 10)}, {gun}}};
}
Anim Stab(int trigger) {
  Pose pin{{kTileViewSpark, -20, -55, kUnit / 2}};
  Pose doll = Voodoo();
  return {5, {{doll + Shift(pin, 20, -20)}, {Shift(doll, 0, 3) + pin, trigger}, {doll + Shift(pin, 10, -10)}, {doll}}};
}
Anim Swipe(int dx, int dy, int angle) {
  Pose claws = Claws();
  Pose swing = Shift(claws, dx, dy);
  for (Layer& l : swing) l.angle = angle;
  return {4, {{Shift(claws, 0, 10)}, {swing, 1}, {Shift(claws, dx / 2, dy / 2)}, {claws}}};
}
Anim Spray() {
  Pose jet{{kTileViewFlameJet, 55, -100}};
  return {4, {{SprayCan() + Lighter() + jet, 1}, {SprayCan() + Lighter() + Shift(jet, 2, 4)}}};
}

std::map<int, std::function<Anim()>> WeaponAnims() {
  const Pose fork = Pitchfork(), flare = FlarePistol(), gun = Shotgun(), tommy = TommyGun(), napalm = Napalm();
  const Pose tesla = Tesla(), leech = Leech();
  const Pose can = SprayCan() + Lighter(), bundle = Bundle() + Lighter();
  const Pose flareFlash = Flash(45, -75, kUnit / 2), gunFlash = Flash(35, -100);
  const Pose tommyFlash = Flash(30, -102, kUnit * 3 / 4);
  const Pose napalmFlash = Flash(35, -100), spark = {{kTileViewSpark, 30, -100}};
  return {
      // The pitchfork.
      {0, [=] { return Raise(fork); }},
      {1, [=] { return Still(fork); }},
      {2, [=] { return Anim{4, {{Shift(fork, 0, 10)}, {Shift(fork, 0, -25), 1}, {Shift(fork, 0, -10)}, {fork}}}; }},
      {3, [=] { return Lower(fork); }},
      // The spray can and its lighter.
      {4, [] { return Raise(EmptyHand()); }},
      {5, [] { return Raise(Lighter()); }},
      {6, [] { return Still(Lighter()); }},
      {7, [] { return Lower(Lighter()); }},
      {8, [] { return Raise(SprayCan()); }},
      {9, [=] { return Still(can); }},
      {10, [] { return Spray(); }},
      {11, [] { return Lower(SprayCan()); }},
      {12, [] { return Fuse(SprayCan(), 8); }},
      {13, [] { return Drop(SprayCan()); }},
      {14, [] { return Throw(SprayCan()); }},
      {15, [] { return Blast(); }},
      // Dynamite.
      {16, [] { return Raise(Bundle()); }},
      {17, [] { return Lower(Bundle()); }},
      {18, [=] { return Raise(bundle); }},
      {19, [=] { return Lower(bundle); }},
      {20, [=] { return Still(bundle); }},
      {21, [] { return Fuse(Bundle(), 12); }},
      {22, [] { return Drop(Bundle()); }},
      {23, [] { return Throw(Bundle()); }},
      {24, [] { return Blast(); }},
      // The proximity bomb.
      {25, [] { return Raise(ProximityBomb()); }},
      {26, [] { return Lower(ProximityBomb()); }},
      {27, [] { return Still(ProximityBomb()); }},
      {28, [] { return Drop(ProximityBomb()); }},
      {29, [] { return Throw(ProximityBomb()); }},
      // The remote bomb and its detonator.
      {30, [] { return Raise(RemoteBomb() + Detonator()); }},
      {31, [] { return Raise(RemoteBomb() + Detonator()); }},
      {32, [] { return Raise(Detonator()); }},
      {34, [] { return Lower(RemoteBomb() + Detonator()); }},
      {35, [] { return Lower(Detonator()); }},
      {36, [] { return Still(RemoteBomb() + Detonator()); }},
      {37, [] { return Still(Detonator()); }},
      {38, [] { return Drop(RemoteBomb()); }},
      {39, [] { return Throw(RemoteBomb()); }},
      {40, [] { return Anim{4, {{Shift(Detonator(), 0, 4)}, {Shift(Detonator(), 0, 8), 1}, {Detonator()}}}; }},
      // The flare pistol, one or a pair.
      {41, [=] { return Raise(flare); }},
      {42, [=] { return Still(flare); }},
      {43, [=] { return Shot(flare, flareFlash, {1}); }},
      {44, [=] { return Lower(flare); }},
      {45, [=] { return Raise(Pair(flare)); }},
      {46, [=] { return Still(Pair(flare)); }},
      {48, [=] { return Shot(Pair(flare), Shift(flareFlash, 25, 0), {3, 2}); }},
      {49, [=] { return Lower(Pair(flare)); }},
      // The shotgun, one or a pair: 51 empty, 52 one barrel loaded, 53 two.
      {50, [=] { return Raise(gun, kSoundClick); }},
      {51, [=] { return Still(Shift(gun, 0, 10)); }},
      {52, [=] { return Still(gun); }},
      {53, [=] { return Still(gun); }},
      {54, [=] { return Shot(gun, gunFlash, {1}, 4); }},
      {55, [=] { return Shot(gun, gunFlash, {1}, 4); }},
      {56, [=] { return Shot(gun, Flash(35, -100, kUnit * 3 / 2), {2}, 5); }},
      {57, [=] { return Reload(gun); }},
      {58, [=] { return Lower(gun); }},
      {59, [=] { return Raise(Pair(gun), kSoundClick); }},
      {60, [=] { return Still(Pair(gun)); }},
      {61, [=] { return Shot(Pair(gun), Shift(gunFlash, 25, 0), {1, 1}, 4); }},
      {62, [=] { return Shot(Pair(gun), Shift(gunFlash, 25, 0), {2, 2}, 5); }},
      {63, [=] { return Lower(Pair(gun)); }},
      // The tommy gun, one or a pair.
      {64, [=] { return Raise(tommy, kSoundClick); }},
      {65, [=] { return Still(tommy); }},
      {66, [=] { return Burst(tommy, tommyFlash, 1); }},
      {67, [=] { return Sweep(tommy, tommyFlash); }},
      {68, [=] { return Lower(tommy); }},
      {69, [=] { return Raise(Pair(tommy), kSoundClick); }},
      {70, [=] { return Still(Pair(tommy)); }},
      {71, [=] { return Burst(Pair(tommy), Pair(tommyFlash), 2); }},
      {72, [=] { return Lower(Pair(tommy)); }},
      {73, [=] { return Sweep(Pair(tommy), Pair(tommyFlash)); }},
      // The tesla cannon: 76 shows it spent; 77 fires record 1.
      {74, [=] { return Raise(tesla); }},
      {75, [=] { return Still(tesla); }},
      {76, [=] { return Still(Darker(tesla, 12)); }},
      {77, [=] { return Shot(tesla, spark, {1}, 2); }},
      {78, [=] {
         return Anim{4, {{tesla + spark}, {Shift(tesla, 0, 10) + Flash(30, -100, kUnit * 2), 1}, {Shift(tesla, 0, 6)},
                         {Shift(tesla, 0, 3)}, {tesla}}};
       }},
      {80, [=] { return Lower(Darker(tesla, 4)); }},
      {81, [=] { return Lower(tesla); }},
      {88, [=] { return Lower(Pair(tesla)); }},
      // The napalm launcher, one or a pair.
      {89, [=] { return Raise(napalm); }},
      {90, [=] { return Still(napalm); }},
      {91, [=] { return Shot(napalm, napalmFlash, {1}, 4, 5); }},
      {92, [=] { return Lower(napalm); }},
      {120, [=] { return Raise(Pair(napalm)); }},
      {121, [=] { return Still(Pair(napalm)); }},
      {122, [=] { return Shot(Pair(napalm), Shift(napalmFlash, 25, 0), {3, 2}, 4, 5); }},
      {123, [=] { return Shot(Pair(napalm), Pair(napalmFlash), {1}, 4, 5); }},
      {124, [=] { return Lower(Pair(napalm)); }},
      // The beast's claws: four swings.
      {93, [] { return Raise(Claws()); }},
      {94, [] { return Still(Claws()); }},
      {95, [] { return Swipe(-40, -20, 1900); }},
      {96, [] { return Swipe(40, -20, 150); }},
      {97, [] { return Swipe(0, -40, 0); }},
      {98, [] { return Swipe(-20, 10, 2000); }},
      {99, [] { return Lower(Claws()); }},
      // The voodoo doll: 103..106 prick a target, 107 its holder, 110 all.
      {100, [] { return Raise(Voodoo()); }},
      {101, [] { return Still(Voodoo()); }},
      {102, [] { return Anim{8, {{Voodoo()}, {Shift(Voodoo(), -4, 2)}, {Voodoo()}, {Shift(Voodoo(), 4, 2)}}}; }},
      {103, [] { return Stab(1); }},
      {104, [] { return Stab(2); }},
      {105, [] { return Stab(3); }},
      {106, [] { return Stab(4); }},
      {107, [] { return Stab(5); }},
      {109, [] { return Lower(Voodoo()); }},
      {110, [] { return Anim{6, {{Voodoo()}, {Shift(Voodoo(), 0, -20), 2}, {Shift(Voodoo(), 0, -10)}, {Voodoo()}}}; }},
      // The life leech.
      {111, [=] { return Raise(leech); }},
      {112, [=] { return Still(leech); }},
      {114, [=] { return Burst(leech, Flash(45, -105, kUnit / 2), 1); }},
      {116, [=] {
         return Anim{4, {{leech}, {Shift(leech, 0, 6) + Flash(45, -105, kUnit / 2), 1}, {Shift(leech, 0, 3)}, {leech}}};
       }},
      {118, [=] { return Still(leech, 4); }},
      {119, [=] { return Lower(leech); }},
  };
}

// The choke overlay: the hand rises from the bottom edge and grows over the
// view in four frames.  The view draws it from (160, about 196), so the
// layers sit above that origin, as the weapons' do.
Anim Choke() {
  Anim a{10, {}};
  for (int f = 0; f < 4; f++)
    a.frames.push_back({{{kTileViewHand, 0, -60 - 10 * f, 0x30000 + f * 0x8000, 0, -4 * f}}});
  return a;
}

// The menus' drip: drops running down the whole screen, staggered.
Anim Drip() {
  Anim a{5, {}};
  const int kColumns[] = {-130, -40, 55, 140};
  for (int k = 0; k < 12; k++) {
    Frame f;
    for (int c = 0; c < 4; c++) f.layers.push_back({kTileViewDrip, kColumns[c], ((k * 20 + c * 55) % 240) - 120});
    a.frames.push_back(f);
  }
  return a;
}

}  // namespace

void MakeQavs(Kit& kit) {
  auto anims = WeaponAnims();
  for (int id = 0; id < kWeaponQavs; id++) {
    char name[9];
    std::snprintf(name, sizeof name, "WEAP%03d", id);
    auto it = anims.find(id);
    // Ids no weapon state starts: an empty hand.
    kit.WriteEntry(name, "QAV", Encode(it != anims.end() ? it->second() : Still(EmptyHand())), id);
  }
  kit.WriteEntry("CHOKE", "QAV", Encode(Choke()), kChokeQavId);
  kit.WriteEntry("BDRIP", "QAV", Encode(Drip()));
}

}  // namespace content
