#include "numlib/random.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "numlib/arrays.h"

namespace numlib {

std::int32_t unirand_s1 = 0;
std::int32_t unirand_s2 = 0;
std::int32_t unirand_s3 = 0;

double unirand() {
    // Products stay below 5.3e6 for a valid state, so 32-bit arithmetic is
    // exact; % truncates toward zero, as the generator is defined.
    unirand_s1 = (unirand_s1 * 171) % 30269;
    unirand_s2 = (unirand_s2 * 172) % 30309;
    unirand_s3 = (unirand_s3 * 170) % 30323;
    double x = unirand_s1 / 30269.0 + unirand_s2 / 30309.0 + unirand_s3 / 30323.0;
    return x - static_cast<double>(static_cast<std::int32_t>(x));
}

double normrand(double mean, double sd) {
    double p, q, r;
    do {
        p = 2.0 * unirand() - 1.0;
        q = 2.0 * unirand() - 1.0;
        r = p * p + q * q;
    } while (r >= 1.0 || r == 0.0);
    double f = std::sqrt(-2.0 * std::log(r) / r);
    return p * f * sd + mean;
}

double chisqrand(std::int32_t df) {
    if (df < 1) {
        std::fputs("The freedom of chi-square must be positive integer!\n", stdout);
        std::exit(1);
    }
    double sum = 0.0;
    for (std::int32_t i = 0; i < df; ++i) {
        double z = normrand(0.0, 1.0);
        sum = sum + z * z;
    }
    return sum;
}

double gammarand(std::int32_t shape, double rate) {
    if (shape < 1) std::fputs("shape parameter must be greater than 1\n", stdout);
    double x;
    if (shape < 6) {
        // Sum of shape exponential deviates, as the log of one product.
        double p = 1.0;
        for (std::int32_t i = 0; i < shape; ++i) p = p * unirand();
        x = -std::log(p);
    } else {
        // y = d / c is the tangent of an angle uniform on (-pi/2, pi/2): a
        // Cauchy deviate scaled by s, centred on the mode a, that envelopes the
        // gamma density; e is the ratio of the two densities at x.
        double a = static_cast<double>(shape - 1);
        double s = std::sqrt(2.0 * a + 1.0);
        for (;;) {
            double c = unirand();
            double d = 2.0 * unirand() - 1.0;
            if (c * c + d * d > 1.0) continue;
            double y = d / c;
            x = s * y + a;
            if (x <= 0.0) continue;
            double e = (1.0 + y * y) * std::exp(a * std::log(x / a) - s * y);
            if (unirand() > e) continue;
            break;
        }
    }
    return x / rate;
}

void dirichrand(double* p, const std::int32_t* alpha, std::int32_t n) {
    double* g = dvector(1, n);
    double total = 0.0;
    for (std::int32_t i = 1; i <= n; ++i) {
        g[i] = chisqrand(2 * alpha[i]);
        total = total + g[i];
    }
    for (std::int32_t i = 1; i <= n; ++i) p[i] = g[i] / total;
    free_dvector(g, 1, n);
}

void multinomrand(std::int32_t ndraw, const double* prob, std::int32_t* count, std::int32_t ncat) {
    double* cum = dvector(1, ncat);
    double running = 0.0;
    for (std::int32_t j = 1; j <= ncat; ++j) {
        count[j] = 0;
        running = running + prob[j];
        cum[j] = running;
    }
    for (std::int32_t d = 0; d < ndraw; ++d) {
        double u = unirand();
        for (std::int32_t j = 1; j <= ncat; ++j)
            if ((j == 1 || cum[j - 1] < u) && u <= cum[j]) count[j] = count[j] + 1;
    }
    free_dvector(cum, 1, ncat);
}

void permrand(std::int32_t n, std::int32_t* perm) {
    std::int32_t* pool = ivector(1, n);
    for (std::int32_t i = 1; i <= n; ++i) pool[i] = i;
    std::int32_t m = n;
    for (std::int32_t j = 1; j <= n; ++j) {
        std::int32_t k = static_cast<std::int32_t>(unirand() * m) + 1;
        perm[j] = pool[k];
        for (std::int32_t t = k; t < m; ++t) pool[t] = pool[t + 1];
        m = m - 1;
    }
    free_ivector(pool, 1, n);
}

namespace {

double* new_keys(double*, int lo, int hi) {
    return dvector(lo, hi);
}
int* new_keys(int*, int lo, int hi) {
    return ivector(lo, hi);
}
void delete_keys(double* v, int lo, int hi) {
    free_dvector(v, lo, hi);
}
void delete_keys(int* v, int lo, int hi) {
    free_ivector(v, lo, hi);
}

// One step of the randomized quicksort on the block x[0..m-1] (with companions
// y[0..m-1] when Paired), without its recursion: takes the block's scratch over
// [base..m], swaps a pair or draws a pivot and partitions, and releases the
// scratch. Returns the number of keys placed in front of the pivot, which then
// stands at x[front]; -1 when the block was too small to partition.
template <typename Key, bool Paired>
int partition_block(Key* x, int* y, int m, int base) {
    Key* tx = new_keys(x, base, m);
    int* ty = Paired ? ivector(base, m) : nullptr;
    int front = -1;
    if (m == 2) {
        if (x[0] > x[1]) {
            std::swap(x[0], x[1]);
            if (Paired) std::swap(y[0], y[1]);
        }
    } else if (m > 2) {
        int p = static_cast<int>(unirand() * m);
        Key* kx = tx + base;
        int* ky = Paired ? ty + base : nullptr;
        std::copy(x, x + m, kx);
        if (Paired) std::copy(y, y + m, ky);
        const Key pivot = kx[p];
        int low = 0, high = 0;
        // Smaller keys fill the front in order; the rest, keys equal to the
        // pivot included, fill the back from its end.
        auto place = [&](int i) {
            if (kx[i] >= pivot) {
                ++high;
                x[m - high] = kx[i];
                if (Paired) y[m - high] = ky[i];
            } else {
                x[low] = kx[i];
                if (Paired) y[low] = ky[i];
                ++low;
            }
        };
        for (int i = 0; i < p; ++i) place(i);
        for (int i = p + 1; i < m; ++i) place(i);
        x[low] = pivot;
        if (Paired) y[low] = ky[p];
        front = low;
    }
    if (Paired) free_ivector(ty, base, m);
    delete_keys(tx, base, m);
    return front;
}

// The recursive quicksort (partition, sort the front, then the back) run on an
// explicit stack of pending blocks, so that depth costs neither call stack nor
// retained scratch. Pushing the back below the front makes the blocks come
// off in the recursive order, which fixes the sequence of pivot draws.
template <typename Key, bool Paired>
void quicksort(Key* x, int* y, int n, int base) {
    int front = partition_block<Key, Paired>(x, y, n, base);
    if (front < 0) return;
    // Pending blocks are disjoint and non-empty, so there are at most n.
    int* start = ivector(0, n - 1);
    int* size = ivector(0, n - 1);
    int top = 0;
    auto push_parts = [&](int offset, int m, int low) {
        int high = m - 1 - low;
        if (high >= 1) {
            start[top] = offset + low + 1;
            size[top] = high;
            ++top;
        }
        if (low >= 1) {
            start[top] = offset;
            size[top] = low;
            ++top;
        }
    };
    push_parts(0, n, front);
    while (top > 0) {
        --top;
        int offset = start[top], m = size[top];
        int low = partition_block<Key, Paired>(x + offset, Paired ? y + offset : nullptr, m, base);
        if (low >= 0) push_parts(offset, m, low);
    }
    free_ivector(size, 0, n - 1);
    free_ivector(start, 0, n - 1);
}

}  // namespace

void rqsort2(double* x, std::int32_t* y, std::int32_t n) {
    quicksort<double, true>(x + 1, y + 1, n, 1);
}

void rqsort(double* x, std::int32_t n) {
    quicksort<double, false>(x, nullptr, n, 0);
}

void irqsort(std::int32_t* x, std::int32_t n) {
    quicksort<int, false>(x, nullptr, n, 0);
}

}  // namespace numlib
