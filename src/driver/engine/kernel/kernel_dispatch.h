#ifndef ADMIXSWEEP_KERNEL_DISPATCH_H
#define ADMIXSWEEP_KERNEL_DISPATCH_H

// Which variant of the plane kernel runs: the variants built into the
// program, which of them the CPU supports, and their kernels. Every variant
// gives exactly the same counts (kernel_plane.h); they differ only in speed.

#include "driver/engine/kernel/kernel_plane.h"

namespace admixsweep {

struct CertifyTable;  // tile_certify.h

enum class KernelVariant {
    kAuto,      // the widest variant this CPU supports
    kBaseline,  // any CPU of the architecture (SSE2 on x86-64)
    kAvx2,      // x86-64 with AVX2 and FMA
};

// True when `variant` is built into this program and the CPU (and operating
// system) support its instructions. kAuto and kBaseline are always supported.
bool kernel_supported(KernelVariant variant);

// kAuto resolved to the widest supported variant; any other variant as given.
KernelVariant resolve_kernel(KernelVariant variant);

// "baseline", "avx2" or "auto".
const char* kernel_name(KernelVariant variant);

// The kernels of `variant` as resolve_kernel resolves it; the baseline's when
// that variant is not supported here.
const KernelTable& kernel_table(KernelVariant variant);

// The rectangle certifier (tile_certify.h) of the same variant as
// kernel_table(variant). Its experiments are certify_experiments(variant)
// (certify_experiments.h).
const CertifyTable& certify_table(KernelVariant variant);

}  // namespace admixsweep

#endif
