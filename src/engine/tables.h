// The engine's fixed tables: sine, arctangent and brightness from
// "tables.dat", and the two tables of the integer square root.
#pragma once

#include <cstdint>

constexpr int kTablesFileSize = 8448;

extern int16_t sinetable[2048];
extern int16_t arctantable[1280];
extern uint8_t brightnesstable[16][64];
extern uint16_t sqrttable[4096];
extern uint16_t sqrtshift[4096 + 256];
extern uint8_t tablesloaded;

// Once per run; a missing or short "tables.dat" is a fatal error.
void readtablesfile();
void buildsqrttables();
