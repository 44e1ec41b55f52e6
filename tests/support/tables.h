// The one table generator of the tests: the engine's tables and the game's
// cosine table made from their definitions (the content kit's formulas), so
// no test needs tables.dat or the archive for them.
#pragma once

// The cosine table from a generated quarter wave, through the game's own
// loader, and the square-root tables.
void InstallCosineQuarter();

// Everything: sine, arctangent and brightness as tables.dat holds them
// (tablesloaded set as if it had been read), the square-root tables and the
// cosine table.
void InstallTestTables();
