#ifndef ADMIXSWEEP_CERTIFY_CHECK_H
#define ADMIXSWEEP_CERTIFY_CHECK_H

// The check of a vector of rectangles: the verdict at each critical value
// (step 4 of certify_proof.h) for each word of the run, and where the words
// go.
//
// Included by the certifier's entry file only (tile_certify.cpp, compiled
// once per instruction set): everything here has internal linkage in the
// variant's namespace (vector_ops.h).

#include <cstdint>
#include <cstring>

#include "driver/engine/kernel/interval_model.h"
#include "driver/engine/kernel/tile_certify.h"
#include "driver/engine/kernel/vector_ops.h"
#include "driver/model/thresholds.h"

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {
namespace {

// The TileVerdict codes at c, lane by lane (step 4). Wide: c >= 2^-460.
inline __attribute__((always_inline)) vl verdict(const Iv& X1, const Iv& X2, vd c, bool wide) {
    const vl above = X1.lo > c, below = X1.hi < c;
    const vl above2 = X2.lo > c, below2 = X2.hi < c;
    const vl agree = (above & above2) | (below & below2);
    vl spurious, masked;
    if (wide) {
        // Each distance is then at least 2^-513 in magnitude (a double not
        // below 2^-460 is a whole multiple of 2^-512, and the spacing of
        // doubles below c is at least half that above), so the product of a
        // distance above and one below is at most -2^-1026: never -0. The
        // product test below is then X2.hi < c (or X2.lo > c) itself.
        spurious = above & below2;
        masked = below & above2;
    } else {
        spurious = above & ((X1.lo - c) * (X2.hi - c) < 0.0);
        masked = below & ((X1.hi - c) * (X2.lo - c) < 0.0);
    }
    return (agree & static_cast<long long>(kAgree)) |
           (spurious & static_cast<long long>(kSpurious)) |
           (masked & static_cast<long long>(kMasked));
}

// The critical values of a call as vectors.
struct Critical {
    vd c[kMaxCriticalValues];
    bool finite[kMaxCriticalValues];
    bool wide[kMaxCriticalValues];  // c >= 2^-460 (verdict)
    std::int32_t count;
    long long low_bits;  // bit 2k for every value k

    explicit Critical(const CriticalList& v) : count(v.count), low_bits(0) {
        if (count > kMaxCriticalValues) count = kMaxCriticalValues;
        if (count < 0) count = 0;
        for (std::int32_t k = 0; k < count; ++k) {
            c[k] = splat(v.value[k]);
            finite[k] = v.value[k] - v.value[k] == 0;
            wide[k] = v.value[k] >= 0x1p-460;
            low_bits |= 1ll << (2 * k);
        }
    }

    // Lanes of `word` with a verdict at every value.
    vl complete(vl word) const { return ((word | (word >> 1)) & low_bits) == low_bits; }
};

// Where check() puts a vector's verdict word w. ToLanes: lane l's word goes
// to words[l * count + w], for the lanes of `live`.
struct ToLanes {
    VerdictWord* words;
    std::int32_t count;
    inline __attribute__((always_inline)) void operator()(std::int32_t w, vl word, vl live) const {
        for (int l = 0; l < kLanes; ++l)
            if (live[l]) words[l * count + w] = static_cast<VerdictWord>(word[l]);
    }
};

// ToVectors: word w of the vector goes whole to words[w * kLanes ..], every
// lane (the walk's own layout: one store instead of one per lane).
struct ToVectors {
    long long* words;
    inline __attribute__((always_inline)) void operator()(std::int32_t w, vl word, vl) const {
        std::memcpy(words + static_cast<std::size_t>(w) * kLanes, &word, sizeof word);
    }
};

// The verdict words of a vector of rectangles (of planes), to `store`, for
// the words w whose bit is set in `wanted` (every word from 64 on is
// wanted). Returns, per lane, the bits of the words below 64 that hold a
// verdict at every critical value. Single: every word is one N.
template <bool Single, typename Store>
inline __attribute__((always_inline)) vl check_sizes(const Plane& s, const Ranges& r,
                                                     const SizeWords& sizes,
                                                     const Critical& critical, vl live,
                                                     std::uint64_t wanted, const Store& store) {
    const Frequencies q = frequencies(s, r);
    vl complete = {};
    for (std::int32_t w = 0; w < sizes.count; ++w) {
        if (w < 64 && !((wanted >> w) & 1)) continue;
        const Size n = sizes.at(w);
        vl ok = n.ok ? q.ok : vl{};
        const Iv X1 = statistic<Single>(q.f[0], q.f[1], q.cf[0], q.cf[1], n, ok);
        const Iv X2 = statistic<Single>(q.f[2], q.f[3], q.cf[2], q.cf[3], n, ok);
        vl word = {};
        for (std::int32_t k = 0; k < critical.count; ++k)
            if (critical.finite[k])
                word |= verdict(X1, X2, critical.c[k], critical.wide[k]) << (2 * k);
        word &= ok;
        store(w, word, live);
        if (w < 64) complete |= critical.complete(word) & static_cast<long long>(1ull << w);
    }
    return complete & live;
}

template <typename Store>
inline __attribute__((always_inline)) vl check(const Plane& s, const Ranges& r,
                                               const SizeWords& sizes, const Critical& critical,
                                               vl live, std::uint64_t wanted, const Store& store) {
    return sizes.whole ? check_sizes<false>(s, r, sizes, critical, live, wanted, store)
                       : check_sizes<true>(s, r, sizes, critical, live, wanted, store);
}

inline __attribute__((always_inline)) vl check(const Plane& s, const Ranges& r,
                                               const SizeWords& sizes, const Critical& critical,
                                               vl live, std::uint64_t wanted, VerdictWord* words) {
    return check(s, r, sizes, critical, live, wanted, ToLanes{words, sizes.count});
}

}  // namespace
}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep

#endif
