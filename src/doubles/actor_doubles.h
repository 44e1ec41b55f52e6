// Recording stand-ins for the actor services: each call is logged with its
// arguments, and results come from a script that tests set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ActorCall {
  std::string name;
  std::vector<int32_t> args;
};

struct ActorScript {
  int applyDamageResult = 0;
  int createDudeResult = -1;
  int createSpriteResult = 0;
  int createSpriteAtResult = 0;
  int createThingResult = 0;
  int launchMissileResult = -1;
  int ownerSpriteResult = -1;
  int respawnDelayResult = -1;
  bool playerInSeqResult = false;
  int powerupTimeResult = 0;
};

extern std::vector<ActorCall> gActorCalls;
extern ActorScript gActorScript;

// Clears the log and restores the default script.
void actorDoublesReset();
int actorCallCount(const std::string& name);
