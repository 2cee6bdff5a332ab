#include "numlib/arrays.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace numlib {

void runerror(const char* message) {
    std::fprintf(stderr, "Corvane run-time error...\n");
    std::fprintf(stderr, "%s\n", message);
    std::fprintf(stderr, "...now exiting to system...\n");
    std::exit(1);
}

namespace {

constexpr const char* kVectorFailure = "allocation failure in dvector()";
constexpr const char* kMatrixPointerFailure = "allocation failure 1 in matrix()";
constexpr const char* kMatrixRowFailure = "allocation failure 2 in matrix()";
constexpr const char* kTensorTopFailure = "allocation failure in 1 in d3tensor()";
constexpr const char* kTensorPointerFailure = "allocation failure 2 in d3tensor()";
constexpr const char* kTensorDataFailure = "allocation failure 3 in d3tensor()";

// Counts are 32-bit quantities: no block may exceed the signed 32-bit byte range.
constexpr std::int64_t kMaxBlockBytes = INT32_MAX;

// p moved by n elements of T. A handle lies outside its own block (handle[lo] is the block's
// first element), and pointer arithmetic that leaves an object is undefined behaviour; on the
// address as an unsigned integer the same move is well defined (modular), and undoing it with -n
// gives back the block's exact address. Every move of a handle goes through here.
template <class T>
T* moved(T* p, std::int64_t n) {
    return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(p) +
                                static_cast<std::uintptr_t>(n) * sizeof(T));
}

// a * b for a, b >= 0, or -1 when the product exceeds kMaxBlockBytes (no wide product can
// overflow: the check comes first).
std::int64_t bounded_product(std::int64_t a, std::int64_t b) {
    if (a != 0 && b > kMaxBlockBytes / a) return -1;
    return a * b;
}

// A heap block of `entries` elements of `width` bytes, or the end of the process through
// runerror(failure) when entries is negative, the byte count exceeds kMaxBlockBytes or the heap
// gives nothing.
void* take_block(std::int64_t entries, std::size_t width, const char* failure) {
    if (entries < 0) runerror(failure);
    const std::int64_t bytes = bounded_product(entries, static_cast<std::int64_t>(width));
    if (bytes < 0) runerror(failure);
    void* block = std::malloc(static_cast<std::size_t>(bytes));
    // A heap may answer a zero-byte request with null; that is no failure, and free takes it.
    if (block == nullptr && bytes > 0) runerror(failure);
    return block;
}

std::int64_t range_length(int lo, int hi) {
    return static_cast<std::int64_t>(hi) - lo + 1;
}

template <class T>
T* vector_of(int lo, int hi) {
    T* block = static_cast<T*>(take_block(range_length(lo, hi), sizeof(T), kVectorFailure));
    return moved(block, -static_cast<std::int64_t>(lo));
}

template <class T>
void release_vector(T* v, int lo) {
    std::free(moved(v, lo));
}

template <class T>
T** matrix_of(int rlo, int rhi, int clo, int chi) {
    const std::int64_t nrow = range_length(rlo, rhi);
    const std::int64_t ncol = range_length(clo, chi);
    T** m = moved(static_cast<T**>(take_block(nrow, sizeof(T*), kMatrixPointerFailure)),
                  -static_cast<std::int64_t>(rlo));
    for (std::int64_t i = rlo; i <= rhi; ++i) {
        m[i] = moved(static_cast<T*>(take_block(ncol, sizeof(T), kMatrixRowFailure)),
                     -static_cast<std::int64_t>(clo));
    }
    return m;
}

template <class T>
void release_matrix(T** m, int rlo, int rhi, int clo) {
    for (std::int64_t i = rhi; i >= rlo; --i) std::free(moved(m[i], clo));
    std::free(moved(m, rlo));
}

template <class T>
T*** tensor_of(int rlo, int rhi, int clo, int chi, int dlo, int dhi) {
    const std::int64_t nrow = range_length(rlo, rhi);
    const std::int64_t ncol = range_length(clo, chi);
    const std::int64_t ndep = range_length(dlo, dhi);
    // t[rlo] and t[rlo][clo] are stored unconditionally, so rows and columns must exist.
    if (nrow < 1 || ncol < 1 || ndep < 0) runerror(kTensorTopFailure);

    T*** top = static_cast<T***>(take_block(nrow + 1, sizeof(T**), kTensorTopFailure));
    T*** t = moved(top + 1, -static_cast<std::int64_t>(rlo));

    const std::int64_t pairs = bounded_product(nrow, ncol);
    T** pointers =
        static_cast<T**>(take_block(pairs < 0 ? -1 : pairs + 1, sizeof(T*), kTensorPointerFailure));
    t[rlo] = moved(pointers + 1, -static_cast<std::int64_t>(clo));

    const std::int64_t elements = pairs < 0 ? -1 : bounded_product(pairs, ndep);
    T* data = static_cast<T*>(
        take_block(elements < 0 ? -1 : elements + 1, sizeof(T), kTensorDataFailure));
    t[rlo][clo] = moved(data + 1, -static_cast<std::int64_t>(dlo));

    // Every pointer is set from its block's base, in-block: the same values as stepping
    // t[i] = t[i - 1] + ncol and t[i][j] = t[i][j - 1] + ndep from the first ones.
    for (std::int64_t i = rlo; i <= rhi; ++i) {
        const std::int64_t row = i - rlo;
        t[i] = moved(pointers + 1 + row * ncol, -static_cast<std::int64_t>(clo));
        for (std::int64_t j = clo; j <= chi; ++j) {
            const std::int64_t pair = row * ncol + (j - clo);
            t[i][j] = moved(data + 1 + pair * ndep, -static_cast<std::int64_t>(dlo));
        }
    }
    return t;
}

template <class T>
void release_tensor(T*** t, int rlo, int clo, int dlo) {
    std::free(moved(t[rlo][clo], static_cast<std::int64_t>(dlo) - 1));
    std::free(moved(t[rlo], static_cast<std::int64_t>(clo) - 1));
    std::free(moved(t, static_cast<std::int64_t>(rlo) - 1));
}

}  // namespace

double* dvector(int lo, int hi) {
    return vector_of<double>(lo, hi);
}
int* ivector(int lo, int hi) {
    return vector_of<int>(lo, hi);
}
char* cvector(int lo, int hi) {
    return vector_of<char>(lo, hi);
}

void free_dvector(double* v, int lo, int /*hi*/) {
    release_vector(v, lo);
}
void free_ivector(int* v, int lo, int /*hi*/) {
    release_vector(v, lo);
}
void free_cvector(char* v, int lo, int /*hi*/) {
    release_vector(v, lo);
}

double** dmatrix(int rlo, int rhi, int clo, int chi) {
    return matrix_of<double>(rlo, rhi, clo, chi);
}
int** imatrix(int rlo, int rhi, int clo, int chi) {
    return matrix_of<int>(rlo, rhi, clo, chi);
}
char** cmatrix(int rlo, int rhi, int clo, int chi) {
    return matrix_of<char>(rlo, rhi, clo, chi);
}

void free_dmatrix(double** m, int rlo, int rhi, int clo, int /*chi*/) {
    release_matrix(m, rlo, rhi, clo);
}
void free_imatrix(int** m, int rlo, int rhi, int clo, int /*chi*/) {
    release_matrix(m, rlo, rhi, clo);
}
void free_cmatrix(char** m, int rlo, int rhi, int clo, int /*chi*/) {
    release_matrix(m, rlo, rhi, clo);
}

double*** d3tensor(int rlo, int rhi, int clo, int chi, int dlo, int dhi) {
    return tensor_of<double>(rlo, rhi, clo, chi, dlo, dhi);
}
int*** i3tensor(int rlo, int rhi, int clo, int chi, int dlo, int dhi) {
    return tensor_of<int>(rlo, rhi, clo, chi, dlo, dhi);
}
char*** c3tensor(int rlo, int rhi, int clo, int chi, int dlo, int dhi) {
    return tensor_of<char>(rlo, rhi, clo, chi, dlo, dhi);
}

void free_d3tensor(double*** t, int rlo, int /*rhi*/, int clo, int /*chi*/, int dlo, int /*dhi*/) {
    release_tensor(t, rlo, clo, dlo);
}
void free_i3tensor(int*** t, int rlo, int /*rhi*/, int clo, int /*chi*/, int dlo, int /*dhi*/) {
    release_tensor(t, rlo, clo, dlo);
}
void free_c3tensor(char*** t, int rlo, int /*rhi*/, int clo, int /*chi*/, int dlo, int /*dhi*/) {
    release_tensor(t, rlo, clo, dlo);
}

}  // namespace numlib
