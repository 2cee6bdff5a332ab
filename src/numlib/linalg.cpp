#include "numlib/linalg.h"

#include <cmath>
#include <cstring>

#include "numlib/arrays.h"

namespace numlib {

double dsign(double a, double b) {
    return b < 0.0 ? -std::fabs(a) : std::fabs(a);
}

void tridiag(double** a, std::int32_t n, double* d, double* e) {
    if (n < 1) return;

    // Reduction: row i is annihilated left of its sub-diagonal by one
    // Householder reflection; u/h is kept in column i above the diagonal for
    // the accumulation below.
    for (std::int32_t i = n; i >= 2; --i) {
        const std::int32_t l = i - 1;
        double h = 0.0;
        double scale = 0.0;
        if (l > 1) {
            for (std::int32_t k = 1; k <= l; ++k) scale = scale + std::fabs(a[i][k]);
            if (scale == 0.0) {
                e[i] = a[i][l];
            } else {
                // Scaling keeps the sum of squares clear of overflow and underflow.
                for (std::int32_t k = 1; k <= l; ++k) {
                    a[i][k] = a[i][k] / scale;
                    h = h + a[i][k] * a[i][k];
                }
                double f = a[i][l];
                double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
                e[i] = scale * g;
                h = h - f * g;
                a[i][l] = f - g;
                f = 0.0;
                for (std::int32_t j = 1; j <= l; ++j) {
                    a[j][i] = a[i][j] / h;
                    // p = A u / h, reading A from its lower triangle only.
                    g = 0.0;
                    for (std::int32_t k = 1; k <= j; ++k) g = g + a[j][k] * a[i][k];
                    for (std::int32_t k = j + 1; k <= l; ++k) g = g + a[k][j] * a[i][k];
                    e[j] = g / h;
                    f = f + e[j] * a[i][j];
                }
                const double hh = f / (h + h);
                for (std::int32_t j = 1; j <= l; ++j) {
                    f = a[i][j];
                    g = e[j] - hh * f;
                    e[j] = g;
                    for (std::int32_t k = 1; k <= j; ++k) {
                        a[j][k] = a[j][k] - (f * e[k] + g * a[i][k]);
                    }
                }
            }
        } else {
            e[i] = a[i][l];
        }
        d[i] = h;
    }
    d[1] = 0.0;
    e[1] = 0.0;

    // Accumulation of Q, row by row; d[i] != 0 marks a row that was reflected.
    for (std::int32_t i = 1; i <= n; ++i) {
        const std::int32_t l = i - 1;
        if (d[i] != 0.0) {
            for (std::int32_t j = 1; j <= l; ++j) {
                double g = 0.0;
                for (std::int32_t k = 1; k <= l; ++k) g = g + a[i][k] * a[k][j];
                for (std::int32_t k = 1; k <= l; ++k) a[k][j] = a[k][j] - g * a[k][i];
            }
        }
        d[i] = a[i][i];
        a[i][i] = 1.0;
        for (std::int32_t j = 1; j <= l; ++j) {
            a[j][i] = 0.0;
            a[i][j] = 0.0;
        }
    }
}

namespace {

constexpr int kMaxQlPasses = 30;

// True when e is negligible beside dd: adding it does not change dd.
bool negligible(double e, double dd) {
    const double sum = std::fabs(e) + dd;
    return sum == dd;
}

}  // namespace

void tqli(double** a, double* d, std::int32_t n) {
    if (n < 1) return;

    double* e = dvector(1, n);
    tridiag(a, n, d, e);
    // From here on e[i] couples rows i and i + 1.
    for (std::int32_t i = 2; i <= n; ++i) e[i - 1] = e[i];
    e[n] = 0.0;

    for (std::int32_t l = 1; l <= n; ++l) {
        int passes = 0;
        for (;;) {
            std::int32_t m = l;
            for (; m <= n - 1; ++m) {
                const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
                if (negligible(e[m], dd)) break;
            }
            if (m == l) break;
            if (passes == kMaxQlPasses) runerror("Too many iterations in tqli");
            ++passes;

            // Wilkinson-type shift from the leading 2 x 2 block.
            double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
            double r = std::sqrt(g * g + 1.0);
            g = (d[m] - d[l]) + e[l] / (g + dsign(r, g));
            double s = 1.0;
            double c = 1.0;
            double p = 0.0;
            bool underflow = false;
            for (std::int32_t i = m - 1; i >= l; --i) {
                double f = s * e[i];
                const double b = c * e[i];
                r = std::sqrt(f * f + g * g);
                e[i + 1] = r;
                if (r == 0.0) {
                    // The rotation underflowed: the matrix has split at i.
                    d[i + 1] = d[i + 1] - p;
                    e[m] = 0.0;
                    underflow = true;
                    break;
                }
                s = f / r;
                c = g / r;
                g = d[i + 1] - p;
                r = (d[i] - g) * s + 2.0 * c * b;
                p = s * r;
                d[i + 1] = g + p;
                g = c * r - b;
                for (std::int32_t k = 1; k <= n; ++k) {
                    f = a[k][i + 1];
                    a[k][i + 1] = s * a[k][i] + c * f;
                    a[k][i] = c * a[k][i] - s * f;
                }
            }
            if (underflow) continue;
            d[l] = d[l] - p;
            e[l] = g;
            e[m] = 0.0;
        }
    }
    free_dvector(e, 1, n);
}

double cholinv(double** a, double** b, std::int32_t n) {
    double* p = dvector(1, n);
    double det = 1.0;

    // L below the diagonal goes into the strict lower triangle, its diagonal
    // into p; the upper triangle still holds A while it is read.
    for (std::int32_t i = 1; i <= n; ++i) {
        for (std::int32_t j = i; j <= n; ++j) {
            double sum = a[i][j];
            for (std::int32_t k = i - 1; k >= 1; --k) sum = sum - a[i][k] * a[j][k];
            if (j == i) {
                det = det * sum;
                p[i] = std::sqrt(sum);
            } else {
                a[j][i] = sum / p[i];
            }
        }
    }

    // L^-1 column by column, by forward substitution, in place of L.
    for (std::int32_t i = 1; i <= n; ++i) {
        a[i][i] = 1.0 / p[i];
        for (std::int32_t j = i + 1; j <= n; ++j) {
            double sum = 0.0;
            for (std::int32_t k = i; k <= j - 1; ++k) sum = sum - a[j][k] * a[k][i];
            a[j][i] = sum / p[j];
        }
    }

    for (std::int32_t i = 1; i <= n; ++i) {
        for (std::int32_t j = i + 1; j <= n; ++j) a[i][j] = 0.0;
    }

    // A^-1 = (L^-1)^T L^-1, every term added, the zeros above the diagonal too.
    for (std::int32_t i = 1; i <= n; ++i) {
        for (std::int32_t j = 1; j <= n; ++j) {
            b[i][j] = 0.0;
            for (std::int32_t k = 1; k <= n; ++k) b[i][j] = a[k][i] * a[k][j] + b[i][j];
        }
    }

    free_dvector(p, 1, n);
    return det;
}

void dmatprod(double** r, double** x, double** y, std::int32_t nr, std::int32_t nc,
              std::int32_t nk) {
    for (std::int32_t i = 1; i <= nr; ++i) {
        for (std::int32_t j = 1; j <= nc; ++j) {
            r[i][j] = 0.0;
            for (std::int32_t k = 1; k <= nk; ++k) r[i][j] = x[i][k] * y[k][j] + r[i][j];
        }
    }
}

void dtranspose(double** t, double** x, std::int32_t nr, std::int32_t nc) {
    for (std::int32_t i = 1; i <= nr; ++i) {
        for (std::int32_t j = 1; j <= nc; ++j) std::memcpy(&t[j][i], &x[i][j], sizeof(double));
    }
}

}  // namespace numlib
