// The table's four-lane evaluation compiled for AVX2 (see
// rejection_table_lanes.h).

#include "driver/model/rejection_table_lanes.h"

namespace rejection_table_test {

void four_rows_avx2(const admixsweep::RejectionTable* const (&t)[4], const double* x, int n,
                    bool interleaved, double* out) {
    four_rows<4>(t, x, n, interleaved, out);
}

}  // namespace rejection_table_test
