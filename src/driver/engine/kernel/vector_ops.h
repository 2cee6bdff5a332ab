#ifndef ADMIXSWEEP_VECTOR_OPS_H
#define ADMIXSWEEP_VECTOR_OPS_H

// The vector primitives of the sources compiled once per instruction set
// (kernel_plane.cpp and the entries of kernel_entries.h, tile_certify.cpp,
// and the headers only they include):
// the lane count of the variant, its vector types, the loads and the lane
// helpers. Everything here has internal linkage in the
// variant's namespace (ADMIXSWEEP_KERNEL_NS), so each variant gets its own
// copy and the linker can never pick a wider variant's code for another.
//
// The types are GCC/Clang generic vectors: each operator is the elementwise
// IEEE operation, so a lane computes exactly what the scalar formula does.

#include "driver/engine/kernel/kernel_plane.h"

#ifndef ADMIXSWEEP_KERNEL_NS
#error "ADMIXSWEEP_KERNEL_NS must name the kernel variant"
#endif

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {
namespace {

// Lanes of this variant's vectors: the width of its vector registers (a
// divisor of kKernelLanes, the padding of tiles and batches).
#ifdef ADMIXSWEEP_KERNEL_LANES
constexpr int kLanes = ADMIXSWEEP_KERNEL_LANES;
#else
constexpr int kLanes = kKernelLanes;
#endif
static_assert(kKernelLanes % kLanes == 0, "tiles and batches are padded for these vectors");

typedef double vd __attribute__((vector_size(kLanes * sizeof(double))));
typedef long long vl __attribute__((vector_size(kLanes * sizeof(long long))));

inline __attribute__((always_inline)) vd load(const double* p) {
    vd v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

inline __attribute__((always_inline)) vd splat(double x) {
    vd v;
    for (int l = 0; l < kLanes; ++l) v[l] = x;
    return v;
}

// a < b ? a : b and a > b ? a : b, lane by lane (so b wherever a or b is
// not a number): the minimum and maximum instructions of x86-64.
inline __attribute__((always_inline)) vd lesser(vd a, vd b) {
#if defined(__AVX__) && !defined(ADMIXSWEEP_KERNEL_LANES)
    return __builtin_ia32_minpd256(a, b);
#elif defined(__SSE2__) && defined(ADMIXSWEEP_KERNEL_LANES) && ADMIXSWEEP_KERNEL_LANES == 2
    return __builtin_ia32_minpd(a, b);
#else
    return a < b ? a : b;
#endif
}

inline __attribute__((always_inline)) vd greater(vd a, vd b) {
#if defined(__AVX__) && !defined(ADMIXSWEEP_KERNEL_LANES)
    return __builtin_ia32_maxpd256(a, b);
#elif defined(__SSE2__) && defined(ADMIXSWEEP_KERNEL_LANES) && ADMIXSWEEP_KERNEL_LANES == 2
    return __builtin_ia32_maxpd(a, b);
#else
    return a > b ? a : b;
#endif
}

// Whether every lane of a comparison's result is true (-1).
inline __attribute__((always_inline)) bool all_lanes(vl m) {
#if defined(__AVX__) && !defined(ADMIXSWEEP_KERNEL_LANES)
    return __builtin_ia32_movmskpd256((vd)m) == 0xf;
#elif defined(__SSE2__) && defined(ADMIXSWEEP_KERNEL_LANES) && ADMIXSWEEP_KERNEL_LANES == 2
    return __builtin_ia32_movmskpd((vd)m) == 0x3;
#else
    long long all = -1;
    for (int l = 0; l < kLanes; ++l) all &= m[l];
    return all != 0;
#endif
}

// The sum of a vector's lanes.
inline __attribute__((always_inline)) long long lane_sum(vl v) {
    long long s = 0;
    for (int l = 0; l < kLanes; ++l) s += v[l];
    return s;
}

// *p..p[kLanes - 1] += v, lane by lane (p need not be aligned).
inline __attribute__((always_inline)) void add_to(std::int64_t* p, vl v) {
    vl x;
    __builtin_memcpy(&x, p, sizeof x);
    x += v;
    __builtin_memcpy(p, &x, sizeof x);
}

// Lanes 0..n-1 true (-1), the others false.
inline __attribute__((always_inline)) vl lanes_below(std::int32_t n) {
    vl lane;
    for (int l = 0; l < kLanes; ++l) lane[l] = l;
    return lane < static_cast<long long>(n);
}

}  // namespace
}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep

#endif
