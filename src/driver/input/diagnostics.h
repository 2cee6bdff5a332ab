#ifndef ADMIXSWEEP_DIAGNOSTICS_H
#define ADMIXSWEEP_DIAGNOSTICS_H

// Text for messages about the parameter file: bytes made printable, numbers
// written shortest, and a compiler-style picture of where reading stopped.

#include <cstdio>
#include <string>

namespace admixsweep {

// `c` as it appears in a message: printable ASCII as itself, a carriage
// return as nothing (so CRLF files quote as LF ones), any other byte as
// "\xNN" (lowercase hex).
std::string printable_byte(unsigned char c);

// The shortest "%.{15,16,17}g" text that reads back as `value` exactly
// ("5", "0.1", "1e+300"); "nan", "inf", "-inf" for those.
std::string shortest_text(double value);

// The word at `offset` of `stream` (up to the next white space or line end,
// at most `limit` bytes, "..." after a cut), printable. The stream's position
// is restored. "" when the stream cannot seek.
std::string word_at(std::FILE* stream, long offset, int limit = 20);

// Two lines showing where reading stopped, each ending in a line feed: the
// line of `stream` that holds byte `offset`, indented by two spaces and
// printable, and under it a caret at that byte:
//   "  5OO 5000 3\n"
//   "   ^\n"
// A long line is cut around the caret, "..." marking the cuts. The stream's
// position is restored afterwards. Returns "" when the stream cannot seek (a
// pipe), so the picture is simply left out.
std::string caret_lines(std::FILE* stream, long offset);

}  // namespace admixsweep

#endif
