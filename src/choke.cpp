// The choke overlay and the grip of the choking hand.
#include "src/choke.h"

Choke gChoke;

void chokeLoadByName(Choke* pChoke, int x, int y, const char* name, ChokeHitFunc onHit) {
  pChoke->x = x;
  pChoke->y = y;
  pChoke->qavName = name;
  pChoke->onHit = onHit;
}
void chokeLoad(Choke* pChoke, int, ChokeHitFunc onHit) { pChoke->onHit = onHit; }
void chokeSetName(Choke* pChoke, const char* name, ChokeHitFunc onHit) {
  pChoke->qavName = name;
  pChoke->onHit = onHit;
}
void chokeReset(Choke*) {}
void chokeDraw(Choke*, int, int) {}
void chokeOnHit(Choke*, PlayerRecord*) {}
void chokeTick(Choke*) {}
