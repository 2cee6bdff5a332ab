#ifndef ADMIXSWEEP_TESTS_SUPPORT_DIRECTION_COUNTS_H
#define ADMIXSWEEP_TESTS_SUPPORT_DIRECTION_COUNTS_H

// Comparing and printing the directional counts of a sweep (sweep.h).

#include <string>

#include "driver/engine/sweep.h"

namespace admixsweep_test {

// All four counts equal.
inline bool same(const admixsweep::DirectionCounts& a, const admixsweep::DirectionCounts& b) {
    return a.discordant == b.discordant && a.spurious == b.spurious && a.masked == b.masked &&
           a.undefined == b.undefined;
}

// "12 (5 spurious, 6 masked, 1 undefined)".
inline std::string text(const admixsweep::DirectionCounts& d) {
    return std::to_string(d.discordant) + " (" + std::to_string(d.spurious) + " spurious, " +
           std::to_string(d.masked) + " masked, " + std::to_string(d.undefined) + " undefined)";
}

}  // namespace admixsweep_test

#endif
