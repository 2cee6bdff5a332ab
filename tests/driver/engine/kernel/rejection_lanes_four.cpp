// rejection_lanes_four.h for one instruction set (ADMIXSWEEP_KERNEL_NS names
// it).

#include "rejection_lanes_four.h"

#include "driver/engine/kernel/rejection_lanes.h"

namespace rejection_lanes_test {
namespace ADMIXSWEEP_KERNEL_NS {

using namespace admixsweep::ADMIXSWEEP_KERNEL_NS;

// Each step handles one vector from all four rows, so n must be a multiple of kLanes: otherwise a
// row's last load and store would run into the next row, and row 3's past the end.
void four_rows(const admixsweep::RejectionCritical* const (&k)[4], const double* x, int n,
               bool together, double* out) {
    for (int i = 0; i < n; i += kLanes) {
        vd v[4], s[4], p[4];
        for (int r = 0; r < 4; ++r) {
            // Copied bytewise because x need not be aligned for vd.
            __builtin_memcpy(&v[r], x + r * n + i, sizeof(vd));
            s[r] = lane_sqrt(v[r]);
        }
        // Both branches take the same values and roots, so their results can be compared bit for
        // bit.
        if (together) {
            rejection_lanes_4(v, s, k, p);
        } else {
            for (int r = 0; r < 4; ++r) p[r] = rejection_lanes(v[r], s[r], *k[r]);
        }
        for (int r = 0; r < 4; ++r) __builtin_memcpy(out + r * n + i, &p[r], sizeof(vd));
    }
}

}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace rejection_lanes_test
