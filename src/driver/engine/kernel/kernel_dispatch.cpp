/*
 * Picks kernels at run time from what was compiled in and what the CPU reports. The support test
 * decides what kAuto becomes, and both table lookups rest on these two steps.
 */
#include "driver/engine/kernel/kernel_dispatch.h"

#include "driver/engine/kernel/tile_certify.h"

namespace admixsweep {

bool kernel_supported(KernelVariant variant) {
    switch (variant) {
        case KernelVariant::kAuto:
        case KernelVariant::kBaseline:
            return true;
        case KernelVariant::kAvx2:
#if defined(ADMIXSWEEP_KERNEL_AVX2)
            // libgcc checks that the operating system saves the YMM state too.
            __builtin_cpu_init();
            // AVX2 and FMA are separate CPUID features, so neither implies the other.
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
            return false;
#endif
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return false;
}

KernelVariant resolve_kernel(KernelVariant variant) {
    if (variant != KernelVariant::kAuto) return variant;
    return kernel_supported(KernelVariant::kAvx2) ? KernelVariant::kAvx2 : KernelVariant::kBaseline;
}

const char* kernel_name(KernelVariant variant) {
    switch (variant) {
        case KernelVariant::kAuto:
            return "auto";
        case KernelVariant::kBaseline:
            return "baseline";
        case KernelVariant::kAvx2:
            return "avx2";
    }
    return "?";
}

const KernelTable& kernel_table(KernelVariant variant) {
#if defined(ADMIXSWEEP_KERNEL_AVX2)
    // resolve_kernel passes an explicit kAvx2 through untested, hence the second condition:
    // without it a CPU lacking AVX2 would get code it cannot execute.
    if (resolve_kernel(variant) == KernelVariant::kAvx2 && kernel_supported(KernelVariant::kAvx2))
        return kernel_avx2::kKernels;
#else
    (void)variant;
#endif
    return kernel_baseline::kKernels;
}

const CertifyTable& certify_table(KernelVariant variant) {
#if defined(ADMIXSWEEP_KERNEL_AVX2)
    // Keep this condition equal to kernel_table's, so that one variant yields kernel and certifier
    // from the same namespace.
    if (resolve_kernel(variant) == KernelVariant::kAvx2 && kernel_supported(KernelVariant::kAvx2))
        return kernel_avx2::kCertify;
#else
    (void)variant;
#endif
    return kernel_baseline::kCertify;
}

}  // namespace admixsweep
