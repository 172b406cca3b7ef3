#pragma once
// The table of a benchmark run: reads the lines the benchmark programs
// printed (each prefixed with the catalogue's size by scripts/bench) and
// prints, per operation and size, the program's median, min and max, the
// floor's median, their ratio against the goal, and how each figure grows
// from the smaller catalogue to the larger one.
//
// Input lines: "<records> RESULT <operation> <side> <value>", side being
// "program", "floor" or "combined" (the C client running the program's own
// statement); other lines are passed over.

#include <QString>

namespace BenchTable {
// Prints the table to standard output; false when the file cannot be read or
// holds no result.
bool print(const QString &resultsFile);
}
