#include "driver/engine/kernel/kernel_dispatch.h"

#include <iterator>

#include "driver/engine/kernel/certify_experiments.h"
#include "driver/engine/kernel/tile_certify.h"

namespace admixsweep {

namespace {

bool always() {
    return true;
}

#if defined(ADMIXSWEEP_KERNEL_AVX2)
bool avx2_supported() {
    // libgcc checks that the operating system saves the YMM state too.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
#else
bool never() {
    return false;
}
#endif

// The variants, narrowest first; a variant not built into this program has
// no tables and is never supported.
struct Variant {
    KernelVariant variant;
    const char* name;
    bool (*supported)();
    const KernelTable* kernels;
    const CertifyTable* certify;
    const CertifyExperiments* experiments;
};

const Variant kVariants[] = {
    {KernelVariant::kBaseline, "baseline", always, &kernel_baseline::kKernels,
     &kernel_baseline::kCertify, &kernel_baseline::kCertifyExperiments},
#if defined(ADMIXSWEEP_KERNEL_AVX2)
    {KernelVariant::kAvx2, "avx2", avx2_supported, &kernel_avx2::kKernels, &kernel_avx2::kCertify,
     &kernel_avx2::kCertifyExperiments},
#else
    {KernelVariant::kAvx2, "avx2", never, nullptr, nullptr, nullptr},
#endif
};

const Variant* row_of(KernelVariant variant) {
    for (const Variant& v : kVariants)
        if (v.variant == variant) return &v;
    return nullptr;
}

// The row of `variant` as resolve_kernel resolves it; the baseline's when
// that variant is not supported here.
const Variant& chosen(KernelVariant variant) {
    const Variant* v = row_of(resolve_kernel(variant));
    return v && v->supported() ? *v : kVariants[0];
}

}  // namespace

bool kernel_supported(KernelVariant variant) {
    if (variant == KernelVariant::kAuto) return true;
    const Variant* v = row_of(variant);
    return v && v->supported();
}

KernelVariant resolve_kernel(KernelVariant variant) {
    if (variant != KernelVariant::kAuto) return variant;
    for (auto v = std::end(kVariants); v != std::begin(kVariants);)
        if ((--v)->supported()) return v->variant;
    return KernelVariant::kBaseline;
}

const char* kernel_name(KernelVariant variant) {
    if (variant == KernelVariant::kAuto) return "auto";
    const Variant* v = row_of(variant);
    return v ? v->name : "?";
}

const KernelTable& kernel_table(KernelVariant variant) {
    return *chosen(variant).kernels;
}

const CertifyTable& certify_table(KernelVariant variant) {
    return *chosen(variant).certify;
}

const CertifyExperiments& certify_experiments(KernelVariant variant) {
    return *chosen(variant).experiments;
}

}  // namespace admixsweep
