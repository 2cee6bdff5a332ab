#include "driver/model/rejection_table.h"

#include <boost/math/special_functions/erf.hpp>
#include <boost/multiprecision/cpp_bin_float.hpp>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "driver/model/rejection_probability.h"

namespace admixsweep {

namespace {

// A binary floating point type of 64 significant bits carried out in
// software, so that the coefficients' bits are the same on every platform
// (whatever its long double) and every compiler's optimisation.
using Wide = boost::multiprecision::cpp_bin_float_double_extended;

constexpr int kDegree = kRejectionTableDegree;

// P(s) = Q(sqrt c - s) + Q(sqrt c + s), sc = sqrt(c).
Wide probability_of_root(const Wide& s, const Wide& sc, const Wide& inverse_root_2) {
    return (boost::math::erfc((sc - s) * inverse_root_2) +
            boost::math::erfc((sc + s) * inverse_root_2)) /
           2;
}

// cos(pi m / n) for m in [0, 2n) and n = 6, from their exact values
// (1, sqrt 3 / 2, 1/2, 0 and their negatives), not a library cosine.
struct Cosines {
    static_assert(kDegree == 6, "the cosines below are of pi / 6");
    Wide of[2 * kDegree];
    Cosines() {
        const Wide half_root_3 = boost::multiprecision::sqrt(Wide(3)) / 2;
        const Wide first[kDegree + 1] = {Wide(1),    half_root_3,  Wide(0.5), Wide(0),
                                         Wide(-0.5), -half_root_3, Wide(-1)};
        for (int m = 0; m <= kDegree; ++m) of[m] = first[m];
        for (int m = kDegree + 1; m < 2 * kDegree; ++m) of[m] = first[2 * kDegree - m];
    }
};

// The coefficients, in ascending powers of u in [-1/2, 1/2], of the
// polynomial of degree kDegree that interpolates P at s = h (i + u) in the
// Chebyshev extreme points u_j = cos(pi j / n) / 2: Chebyshev coefficients
// of y = 2u by the discrete cosine sum, then the series turned into powers
// of y and scaled to powers of u.
void node_polynomial(int i, const Wide& sc, const Wide& inverse_root_2, const Cosines& cosine,
                     Wide (&a)[kDegree + 1]) {
    constexpr int n = kDegree;
    const Wide h = Wide(1) / (1 << kRejectionTableBits);
    Wide f[n + 1];
    for (int j = 0; j <= n; ++j)
        f[j] = probability_of_root(h * (i + cosine.of[j] / 2), sc, inverse_root_2);
    Wide chebyshev[n + 1];
    for (int k = 0; k <= n; ++k) {
        Wide sum = 0;
        for (int j = 0; j <= n; ++j) {
            const Wide term = f[j] * cosine.of[(j * k) % (2 * n)];
            sum += (j == 0 || j == n) ? term / 2 : term;
        }
        chebyshev[k] = sum * 2 / n;
        if (k == 0 || k == n) chebyshev[k] /= 2;
    }
    // T_k(y) in powers of y, by T_{k+1} = 2 y T_k - T_{k-1} (integers).
    long long t_prev[n + 1] = {1}, t_cur[n + 1] = {0, 1};
    for (int m = 0; m <= n; ++m) a[m] = 0;
    a[0] += chebyshev[0];
    a[1] += chebyshev[1];
    for (int k = 2; k <= n; ++k) {
        long long t_next[n + 1] = {};
        for (int m = 0; m <= n; ++m) t_next[m] = (m > 0 ? 2 * t_cur[m - 1] : 0) - t_prev[m];
        for (int m = 0; m <= n; ++m) {
            t_prev[m] = t_cur[m];
            t_cur[m] = t_next[m];
            if (t_cur[m] != 0) a[m] += chebyshev[k] * t_cur[m];
        }
    }
    for (int m = 1; m <= n; ++m) a[m] = ldexp(a[m], m);
}

}  // namespace

bool rejection_tabled(double c) {
    return c > 0 && c <= kRejectionTableLargest;
}

RejectionTable rejection_table_frame(double c, double one) {
    RejectionTable t;
    if (!rejection_tabled(c)) return t;
    t.c = c;
    t.one = one;
    // Nodes up to the one nearest sqrt(one) and one more, so that every
    // x below one finds its own node.
    const double scale = 1 << kRejectionTableBits;
    t.nodes = static_cast<int>(std::ceil(std::sqrt(t.one) * scale)) + 2;
    t.last = t.nodes - 1;
    t.blocks.assign(static_cast<std::size_t>(kRejectionTableBlocks) * t.nodes,
                    RejectionTableBlock{{0, 0, 0, 0}});
    return t;
}

void rejection_table_fill(RejectionTable& t, int first, int end) {
    static const Cosines cosine;
    const Wide sc = boost::multiprecision::sqrt(Wide(t.c));
    const Wide inverse_root_2 = boost::multiprecision::sqrt(Wide(0.5));
    for (int i = first; i < end; ++i) {
        Wide a[kDegree + 1];
        node_polynomial(i, sc, inverse_root_2, cosine, a);
        double entries[4 * kRejectionTableBlocks] = {};
        for (int m = kDegree; m >= 1; --m) entries[kDegree - m] = static_cast<double>(a[m]);
        const double hi = static_cast<double>(a[0]);
        entries[kDegree] = static_cast<double>(a[0] - hi);
        entries[kDegree + 1] = hi;
        for (int e = 0; e < 4 * kRejectionTableBlocks; ++e)
            t.blocks[static_cast<std::size_t>(i) * kRejectionTableBlocks + e / 4].v[e % 4] =
                entries[e];
    }
}

RejectionTable rejection_table(double c) {
    RejectionTable t =
        rejection_table_frame(c, rejection_tabled(c) ? rejection_thresholds(c).one : 0);
    rejection_table_fill(t, 0, t.nodes);
    return t;
}

double rejection_table_probability(const RejectionTable& t, double x) {
    return rejection_table_lanes<double, std::uint64_t>(t, x, std::sqrt(x));
}

int rejection_table_node(const RejectionTable& t, double x) {
    std::uint64_t i;
    double u;
    rejection_table_detail::node_offset<double, std::uint64_t>(std::sqrt(x), t.last, i, u);
    return static_cast<int>(i);
}

namespace {

// The tables built so far, by the bits of c, each with the nodes built so
// far: whole for rejection_table_shared, node by node for the scalar
// probability. Each node's bits depend on c and its index alone, so what a
// caller gets never depends on what was asked before. A handful of critical
// values per run; tests that go through thousands start over every
// kCachedTables (tables handed out stay alive with their holders).
struct CachedTable {
    RejectionTable table;
    std::vector<bool> built;
    int missing = 0;
};

constexpr std::size_t kCachedTables = 64;

std::mutex cache_mutex;
std::unordered_map<std::uint64_t, std::shared_ptr<CachedTable>> cache;

// The entry of c (tabled), created with no node built; cache_mutex held.
std::shared_ptr<CachedTable> cached_locked(double c) {
    std::uint64_t bits;
    std::memcpy(&bits, &c, sizeof bits);
    auto found = cache.find(bits);
    if (found != cache.end()) return found->second;
    if (cache.size() >= kCachedTables) cache.clear();
    auto entry = std::make_shared<CachedTable>();
    entry->table = rejection_table_frame(c, rejection_thresholds(c).one);
    entry->built.assign(entry->table.nodes, false);
    entry->missing = entry->table.nodes;
    cache.emplace(bits, entry);
    return entry;
}

void build_node_locked(CachedTable& entry, int i) {
    if (entry.built[i]) return;
    rejection_table_fill(entry.table, i, i + 1);
    entry.built[i] = true;
    --entry.missing;
}

}  // namespace

std::shared_ptr<const RejectionTable> rejection_table_shared(double c) {
    if (!rejection_tabled(c)) return nullptr;
    std::lock_guard<std::mutex> lock(cache_mutex);
    std::shared_ptr<CachedTable> entry = cached_locked(c);
    for (int i = 0; entry->missing > 0 && i < entry->table.nodes; ++i) build_node_locked(*entry, i);
    // Whole from here on: never written again, read without the lock.
    return std::shared_ptr<const RejectionTable>(entry, &entry->table);
}

double rejection_table_probability(double x, double c) {
    if (!rejection_tabled(c)) return std::numeric_limits<double>::quiet_NaN();
    std::lock_guard<std::mutex> lock(cache_mutex);
    std::shared_ptr<CachedTable> entry = cached_locked(c);
    const RejectionTable& t = entry->table;
    // Nodes of x below 0 or at and above one are never read for the result.
    if (x >= 0 && x < t.one) build_node_locked(*entry, rejection_table_node(t, x));
    return rejection_table_probability(t, x);
}

}  // namespace admixsweep
