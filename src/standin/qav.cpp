// STAND-IN for the QAV module (issue 24), under its real names (src/qav.h):
// nothing is drawn and no frame sound or trigger runs.
#include "src/qav.h"

void qavDrawAt(QAV*, int, int, int, int) {}
void qavRunTriggers(QAV*, int, int, int, PlayerRecord*) {}
void qavWarmTiles(QAV*) {}
