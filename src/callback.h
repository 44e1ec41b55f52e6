// The callback table: the routines that timed events run on an object and
// that effects run when they land.  The numbers are stored in queued events
// and so in saved games; the order never changes.
#pragma once

constexpr int kCallbackMax = 22;
using CallbackFunc = void (*)(int nIndex);
extern CallbackFunc gCallback[kCallbackMax];

enum CallbackID : int {
  kCallbackBurning = 0,
  kCallbackRemove = 1,
  kCallbackFragments = 2,
  kCallbackDrip = 3,
  kCallbackSlowDrip = 4,
  kCallbackSpurt = 5,
  kCallbackDropTrail = 6,
  kCallbackSpray = 7,
  kCallbackSidePuffs = 8,
  kCallbackRespawnSprite = 9,
  kCallbackPlayerSmoke = 10,
  kCallbackFallingSmoke = 11,
  kCallbackCountSector = 12,
  kCallbackTargetSound = 13,
  kCallbackDropLands = 14,
  kCallbackHeavySpray = 15,
  kCallbackCasingBounce = 16,
  kCallbackFlagReturns = 17,
  kCallbackPodTrail = 18,
  kCallbackPodLands = 19,
  kCallbackResetThing = 20,
  kCallbackDrainPull = 21,
};

// Fills gCallback with the routines in their fixed order; part of
// worldRegisterClients.
void cbRegisterAll();
