#ifndef ADMIXSWEEP_THRESHOLDS_H
#define ADMIXSWEEP_THRESHOLDS_H

// The two critical values the statistics are compared with: close to the
// upper 5% and 1% points of chi-square with one degree of freedom (3.8415,
// 6.6349), used as written.
//
// Constants only: the plane kernel, compiled once per instruction set,
// includes this header and must not pick up inline functions (see
// driver/engine/kernel/kernel_plane.h).

namespace admixsweep {

constexpr double kThreshold5 = 3.8414;
constexpr double kThreshold1 = 6.6345;

// Critical values one sweep can count at most: the two above and up to six
// more a study asks for (driver/model/critical_values.h).
constexpr int kMaxCriticalValues = 8;

}  // namespace admixsweep

#endif
