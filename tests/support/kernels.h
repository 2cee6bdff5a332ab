#ifndef ADMIXSWEEP_TESTS_SUPPORT_KERNELS_H
#define ADMIXSWEEP_TESTS_SUPPORT_KERNELS_H

// The kernel variants a test can run on this machine.

#include <vector>

#include "driver/engine/kernel/kernel_dispatch.h"

namespace admixsweep_test {

// Every variant built into the program that this CPU supports, the baseline
// first.
inline std::vector<admixsweep::KernelVariant> supported_kernels() {
    std::vector<admixsweep::KernelVariant> v;
    for (admixsweep::KernelVariant k :
         {admixsweep::KernelVariant::kBaseline, admixsweep::KernelVariant::kAvx2})
        if (admixsweep::kernel_supported(k)) v.push_back(k);
    return v;
}

}  // namespace admixsweep_test

#endif
