#include "driver/model/rejection_table.h"

#include <boost/math/special_functions/erf.hpp>
#include <cmath>
#include <cstddef>

#include "driver/model/rejection_probability.h"

namespace admixsweep {

namespace {

// P(s) = Q(sqrt c - s) + Q(sqrt c + s) in long double, sc = sqrt(c).
long double probability_of_root(long double s, long double sc) {
    const long double inverse_root_2 = 0.707106781186547524400844362104849039L;
    return 0.5L * (boost::math::erfc((sc - s) * inverse_root_2) +
                   boost::math::erfc((sc + s) * inverse_root_2));
}

// The coefficients, in ascending powers of u in [-1/2, 1/2], of the
// polynomial of degree kRejectionTableDegree that interpolates P at
// s = h (i + u) in the Chebyshev extreme points u_j = cos(pi j / n) / 2:
// Chebyshev coefficients of y = 2u by the discrete cosine sum, then the
// series turned into powers of y and scaled to powers of u.
void node_polynomial(int i, long double sc, long double (&a)[kRejectionTableDegree + 1]) {
    constexpr int n = kRejectionTableDegree;
    const long double pi = 3.14159265358979323846264338327950288L;
    const long double h = 1.0L / (1 << kRejectionTableBits);
    long double f[n + 1];
    for (int j = 0; j <= n; ++j)
        f[j] = probability_of_root(h * (i + 0.5L * std::cos(pi * j / n)), sc);
    long double chebyshev[n + 1];
    for (int k = 0; k <= n; ++k) {
        long double sum = 0;
        for (int j = 0; j <= n; ++j) {
            const long double w = (j == 0 || j == n) ? 0.5L : 1.0L;
            sum += w * f[j] * std::cos(pi * ((j * k) % (2 * n)) / n);
        }
        chebyshev[k] = sum * 2 / n * ((k == 0 || k == n) ? 0.5L : 1.0L);
    }
    // T_k(y) in powers of y, by T_{k+1} = 2 y T_k - T_{k-1} (integers).
    long double t_prev[n + 1] = {1}, t_cur[n + 1] = {0, 1};
    for (int m = 0; m <= n; ++m) a[m] = 0;
    a[0] += chebyshev[0];
    if (n >= 1) a[1] += chebyshev[1];
    for (int k = 2; k <= n; ++k) {
        long double t_next[n + 1] = {};
        for (int m = 0; m <= n; ++m) t_next[m] = (m > 0 ? 2 * t_cur[m - 1] : 0.0L) - t_prev[m];
        for (int m = 0; m <= n; ++m) {
            t_prev[m] = t_cur[m];
            t_cur[m] = t_next[m];
            a[m] += chebyshev[k] * t_cur[m];
        }
    }
    long double scale = 1;
    for (int m = 0; m <= n; ++m, scale *= 2) a[m] *= scale;
}

}  // namespace

bool rejection_tabled(double c) {
    return c > 0 && c <= kRejectionTableLargest;
}

RejectionTable rejection_table(double c) {
    RejectionTable t;
    if (!rejection_tabled(c)) return t;
    t.c = c;
    t.one = rejection_critical(c).one;
    // Nodes up to the one nearest sqrt(one) and one more, so that every
    // x below one finds its own node.
    const double scale = 1 << kRejectionTableBits;
    t.nodes = static_cast<int>(std::ceil(std::sqrt(t.one) * scale)) + 2;
    t.last = t.nodes - 1;
    t.blocks.assign(static_cast<std::size_t>(kRejectionTableBlocks) * t.nodes,
                    RejectionTableBlock{{0, 0, 0, 0}});
    const long double sc = std::sqrt(static_cast<long double>(c));
    for (int i = 0; i < t.nodes; ++i) {
        long double a[kRejectionTableDegree + 1];
        node_polynomial(i, sc, a);
        double entries[4 * kRejectionTableBlocks] = {};
        for (int m = kRejectionTableDegree; m >= 1; --m)
            entries[kRejectionTableDegree - m] = static_cast<double>(a[m]);
        const double hi = static_cast<double>(a[0]);
        entries[kRejectionTableDegree] = static_cast<double>(a[0] - hi);
        entries[kRejectionTableDegree + 1] = hi;
        for (int e = 0; e < 4 * kRejectionTableBlocks; ++e)
            t.blocks[static_cast<std::size_t>(i) * kRejectionTableBlocks + e / 4].v[e % 4] =
                entries[e];
    }
    return t;
}

double rejection_table_probability(const RejectionTable& t, double x) {
    return rejection_table_lanes<double, std::uint64_t>(t, x, std::sqrt(x));
}

}  // namespace admixsweep
