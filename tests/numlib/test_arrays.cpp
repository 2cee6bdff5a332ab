// Tests of the index-range arrays and the fatal-error exit.
//
// The test binary is linked with malloc and free routed through the recorders below, so the
// tests see every block an allocator requests (its size and order) and every block a release
// returns, and can make the heap refuse a chosen request.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "numlib/arrays.h"

// These names follow the linker's --wrap convention: a call to malloc lands in __wrap_malloc, and
// __real_malloc reaches the heap's own function. The recorders must use the __real_ names, or they
// would call themselves.
extern "C" void* __real_malloc(std::size_t bytes);
extern "C" void __real_free(void* block);

namespace {

struct HeapEvent {
    bool take;  // a malloc when true, a free when false
    // Null for a refused request and for a free of a null pointer; both are logged like any other
    // event.
    void* block;
    // Zero for a free, which is not told a size.
    std::size_t bytes;
};

// Fixed storage: the recorders must not allocate.
struct HeapLog {
    static constexpr int kCapacity = 64;
    HeapEvent events[kCapacity];
    int count = 0;
    bool overflowed = false;
    bool recording = false;
    // Counts requests apart from count, which also includes frees and stops growing at kCapacity.
    int takes = 0;
    int refuse_take = 0;  // the 1-based request, while recording, that the heap refuses; 0: none

    // Drops events once the storage is full and leaves a mark, which heap_events turns into a test
    // failure.
    void add(const HeapEvent& e) {
        if (count == kCapacity) {
            overflowed = true;
            return;
        }
        events[count++] = e;
    }
};

// Static storage is zeroed before any code runs, so a malloc made before main finds recording
// false and passes straight through.
HeapLog heap_log;

}  // namespace

extern "C" void* __wrap_malloc(std::size_t bytes) {
    if (!heap_log.recording) return __real_malloc(bytes);
    ++heap_log.takes;
    // Requests are numbered from 1, so a refuse_take of 0 never matches. A refused request does
    // not reach the real heap but is still logged, with a null block.
    void* block = heap_log.takes == heap_log.refuse_take ? nullptr : __real_malloc(bytes);
    heap_log.add({true, block, bytes});
    return block;
}

extern "C" void __wrap_free(void* block) {
    // Logged before the block goes back, while its address still belongs to the caller.
    if (heap_log.recording) heap_log.add({false, block, 0});
    __real_free(block);
}

namespace {

// The heap traffic of f().
template <class F>
std::vector<HeapEvent> heap_events(F&& f) {
    // Clears what an earlier recording left, but not refuse_take: a test that set it must clear it
    // first, or a request inside f() may be refused.
    heap_log.count = 0;
    heap_log.takes = 0;
    heap_log.overflowed = false;
    heap_log.recording = true;
    f();
    // Switched off before the check and the copy below, so that their own allocations cannot enter
    // the log.
    heap_log.recording = false;
    EXPECT_FALSE(heap_log.overflowed);
    return std::vector<HeapEvent>(heap_log.events, heap_log.events + heap_log.count);
}

// From now on in this process, records the heap traffic and makes the heap refuse request
// number k (counted from 1; 0 refuses none). In a death-test child the log keeps every block
// taken before the process ends reachable, so the leak checker does not report them.
void watch_heap(int k) {
    // Unlike heap_events, this leaves recording on when it returns. A caller that goes on in the
    // same process has to switch it off and clear refuse_take itself.
    heap_log.count = 0;
    heap_log.takes = 0;
    heap_log.refuse_take = k;
    heap_log.recording = true;
}

// These texts are compared in full, so their exact wording counts, including the "in 1 in" of the
// tensor top block. The different texts also show which request of an allocator failed.
constexpr const char* kVectorFailure = "allocation failure in dvector()";
constexpr const char* kMatrixPointerFailure = "allocation failure 1 in matrix()";
constexpr const char* kMatrixRowFailure = "allocation failure 2 in matrix()";
constexpr const char* kTensorTopFailure = "allocation failure in 1 in d3tensor()";
constexpr const char* kTensorPointerFailure = "allocation failure 2 in d3tensor()";
constexpr const char* kTensorDataFailure = "allocation failure 3 in d3tensor()";

// Everything runerror(message) writes to standard error, and nothing else.
::testing::Matcher<const std::string&> exactly_runerror(const std::string& message) {
    // Matches by equality. A bare string handed to EXPECT_EXIT would be taken as a regular
    // expression to be found somewhere in the output, and extra text would go unnoticed.
    return ::testing::Matcher<const std::string&>("Corvane run-time error...\n" + message +
                                                  "\n...now exiting to system...\n");
}

// In a death-test child: from here on standard output goes to standard error, so an exact match
// of the child's standard error also shows that nothing was written to standard output.
void join_stdout_to_stderr() {
    // Flushed first so that text already buffered goes to the old standard output and not into the
    // stream being matched.
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

// ---- runerror ---------------------------------------------------------------------------------

TEST(RunerrorDeathTest, WritesThreeLinesToStandardErrorAndExitsWithOne) {
    // The empty message still has to produce its own line, so a blank line is expected between the
    // first and last lines.
    const char* const messages[] = {
        "Too many iterations in tqli",
        "100% sure: %s %d %n %%",  // printed as text, never as a format
        "",
    };
    for (const char* message : messages) {
        // runerror ends its process, so the statement runs in a child whose exit code and standard
        // error are examined here.
        EXPECT_EXIT(
            {
                join_stdout_to_stderr();
                numlib::runerror(message);
            },
            ::testing::ExitedWithCode(1), exactly_runerror(message))
            << message;
    }
}

void announce_exit_handler() {
    std::fputs("exit handler ran\n", stderr);
}

// The expected text fixes an order: runerror's own lines, then the exit handler, then "buffered".
// The last has no line feed and waits in the stdout buffer until exit flushes the streams, which
// happens after the handlers have run. An ending through _exit or abort would lose both.
TEST(RunerrorDeathTest, EndsNormallyRunningExitHandlersAndFlushingStreams) {
    EXPECT_EXIT(
        {
            join_stdout_to_stderr();
            std::atexit(announce_exit_handler);
            std::fputs("buffered", stdout);
            numlib::runerror("late");
        },
        ::testing::ExitedWithCode(1),
        ::testing::Matcher<const std::string&>("Corvane run-time error...\nlate\n"
                                               "...now exiting to system...\n"
                                               "exit handler ran\nbuffered"));
}

// ---- Vectors ----------------------------------------------------------------------------------

struct Range {
    // Both bounds are inclusive, so hi == lo - 1 describes an empty range.
    int lo, hi;
};

const Range kVectorRanges[] = {
    {1, 5},
    {0, 5},
    {-2, 2},
    {3, 3},
    {7, 6},  // empty: no valid index
    {0, -1},
    {-5, -1},
    {1000, 1003},
    {INT_MAX - 1, INT_MAX},
    {INT_MIN, INT_MIN + 2},
};

// Allocates over r, checks the one block behind the result, writes through the shifted pointer and
// reads back through the raw block, then checks that the release returns that same block. Running
// it for double, int and char shows that the sizes scale with the element.
template <class T>
void check_vector(T* (*allocate)(int, int), void (*release)(T*, int, int), Range r) {
    SCOPED_TRACE(::testing::Message() << "[" << r.lo << ".." << r.hi << "] width " << sizeof(T));
    // Gives 5 for -2..2 and 0 for 7..6. It is 64 bits wide like the loop counters below, one of
    // which must step past r.hi even when that is INT_MAX.
    const std::int64_t n = static_cast<std::int64_t>(r.hi) - r.lo + 1;
    T* v = nullptr;
    const std::vector<HeapEvent> taken = heap_events([&] { v = allocate(r.lo, r.hi); });
    // An ASSERT rather than an EXPECT, because the lines below read taken[0].
    ASSERT_EQ(taken.size(), 1u);
    ASSERT_TRUE(taken[0].take);
    EXPECT_EQ(taken[0].bytes, static_cast<std::size_t>(n) * sizeof(T));  // no spare element
    T* const block = static_cast<T*>(taken[0].block);
    // Holds for an empty range too, where the address is formed but no element is touched.
    EXPECT_EQ(&v[r.lo], block);

    // Element i is element i - lo of the block.
    for (std::int64_t i = r.lo; i <= r.hi; ++i) v[i] = static_cast<T>(i - r.lo + 1);
    for (std::int64_t i = 0; i < n; ++i) EXPECT_EQ(block[i], static_cast<T>(i + 1));

    // The heap accepts only the address it gave out, so the release has to undo the shift by lo.
    const std::vector<HeapEvent> returned = heap_events([&] { release(v, r.lo, r.hi); });
    ASSERT_EQ(returned.size(), 1u);
    EXPECT_FALSE(returned[0].take);
    EXPECT_EQ(returned[0].block, block);
}

TEST(Vector, OneExactBlockAddressedOverItsRange) {
    for (const Range& r : kVectorRanges) {
        check_vector(numlib::dvector, numlib::free_dvector, r);
        check_vector(numlib::ivector, numlib::free_ivector, r);
        check_vector(numlib::cvector, numlib::free_cvector, r);
    }
}

TEST(Vector, ReleaseIgnoresTheUpperBound) {
    double* v = numlib::dvector(1, 4);
    // The lower bound is right and the upper one is nonsense. Since lo = 1 alone leads back to the
    // start of the block, the same address must come back.
    const std::vector<HeapEvent> returned = heap_events([&] { numlib::free_dvector(v, 1, -1000); });
    ASSERT_EQ(returned.size(), 1u);
    EXPECT_EQ(returned[0].block, &v[1]);
}

// A heap that answers a zero-byte request with null has not failed.
TEST(Vector, NullAnswerToAnEmptyRequestIsNoFailure) {
    // Refuses the first request, here one of zero bytes. Had cvector treated the null as a
    // failure, runerror would have ended the whole test program.
    watch_heap(1);
    char* v = numlib::cvector(1, 0);
    // Both settings are undone before heap_events runs, because it restarts the request count and
    // would meet the refusal again.
    heap_log.recording = false;
    heap_log.refuse_take = 0;
    const std::vector<HeapEvent> returned = heap_events([&] { numlib::free_cvector(v, 1, 0); });
    ASSERT_EQ(returned.size(), 1u);
    // The shift applied on allocation and the one undone on release cancel out, so free receives
    // null, which it accepts.
    EXPECT_EQ(returned[0].block, nullptr);
}

// ---- Matrices ---------------------------------------------------------------------------------

struct MatrixBounds {
    int rlo, rhi, clo, chi;
};

const MatrixBounds kMatrixBounds[] = {
    {1, 3, 1, 4}, {0, 2, 1, 5},     {-1, 1, -2, 0},
    {2, 2, 5, 5}, {-3, -2, 10, 12}, {1, 0, 1, 4},  // no rows
    {1, 3, 1, 0},                                  // empty rows
};

// Follows the same plan as check_vector for an array made of a pointer block and one block per
// row. Entry 0 of the log is the pointer block and entry 1 + r is row r counted from 0, so later
// checks can name each block by its position.
template <class T>
void check_matrix(T** (*allocate)(int, int, int, int), void (*release)(T**, int, int, int, int),
                  MatrixBounds b) {
    SCOPED_TRACE(::testing::Message() << "[" << b.rlo << ".." << b.rhi << "]x[" << b.clo << ".."
                                      << b.chi << "] width " << sizeof(T));
    const int nrow = b.rhi - b.rlo + 1;
    const int ncol = b.chi - b.clo + 1;
    T** m = nullptr;
    const std::vector<HeapEvent> taken =
        heap_events([&] { m = allocate(b.rlo, b.rhi, b.clo, b.chi); });
    // One request for the pointers plus one for each row; with no rows only the pointer block
    // remains.
    ASSERT_EQ(taken.size(), static_cast<std::size_t>(1 + nrow));
    for (const HeapEvent& e : taken) ASSERT_TRUE(e.take);
    EXPECT_EQ(taken[0].bytes, nrow * sizeof(T*));
    EXPECT_EQ(&m[b.rlo], static_cast<T**>(taken[0].block));
    for (int i = b.rlo; i <= b.rhi; ++i) {
        // For rows -1..1, row 1 is entry 1 + 1 + 1 = 3, the last of four.
        const HeapEvent& row = taken[1 + i - b.rlo];  // rows are requested in ascending order
        EXPECT_EQ(row.bytes, ncol * sizeof(T));
        EXPECT_EQ(&m[i][b.clo], static_cast<T*>(row.block));
    }

    // Row offset times ten plus column offset differs for each element as long as a row has at
    // most ten columns; the bounds above have at most five. Offsets 2 and 4 give 24, which also
    // fits in a char.
    for (int i = b.rlo; i <= b.rhi; ++i)
        for (int j = b.clo; j <= b.chi; ++j) m[i][j] = static_cast<T>(10 * (i - b.rlo) + j - b.clo);
    // Reads through the raw blocks instead of m, so a row pointer shifted by the wrong amount
    // shows up.
    for (int i = 0; i < nrow; ++i) {
        const T* row = static_cast<const T*>(taken[1 + i].block);
        for (int j = 0; j < ncol; ++j) EXPECT_EQ(row[j], static_cast<T>(10 * i + j));
    }

    // Rows from the last down to the first, then the pointer block.
    const std::vector<HeapEvent> returned =
        heap_events([&] { release(m, b.rlo, b.rhi, b.clo, b.chi); });
    ASSERT_EQ(returned.size(), taken.size());
    // With three rows the frees must match entries 3, 2 and 1 of the allocation log.
    for (int k = 0; k < nrow; ++k) {
        EXPECT_FALSE(returned[k].take);
        EXPECT_EQ(returned[k].block, taken[nrow - k].block);
    }
    // The pointer block goes last because it holds the addresses of the rows still to be freed.
    EXPECT_EQ(returned[nrow].block, taken[0].block);
}

TEST(Matrix, RowBlocksReachedThroughAPointerBlock) {
    for (const MatrixBounds& b : kMatrixBounds) {
        check_matrix(numlib::dmatrix, numlib::free_dmatrix, b);
        check_matrix(numlib::imatrix, numlib::free_imatrix, b);
        check_matrix(numlib::cmatrix, numlib::free_cmatrix, b);
    }
}

// Callers may exchange rows by swapping their pointers. The release then meets the row blocks in
// another order, but must still return each block exactly once.
TEST(Matrix, ReleasableAfterExchangingRows) {
    double** m = nullptr;
    const std::vector<HeapEvent> taken = heap_events([&] { m = numlib::dmatrix(1, 3, 1, 4); });
    m[2][4] = 24.0;
    m[3][1] = 31.0;
    // Only the pointers move, so the 31.0 written to row 3 is afterwards read through m[1].
    std::swap(m[1], m[3]);
    EXPECT_EQ(m[1][1], 31.0);
    const std::vector<HeapEvent> returned =
        heap_events([&] { numlib::free_dmatrix(m, 1, 3, 1, 4); });

    std::vector<void*> made, given_back;
    for (const HeapEvent& e : taken) made.push_back(e.block);
    for (const HeapEvent& e : returned) given_back.push_back(e.block);
    ASSERT_EQ(given_back.size(), 4u);
    EXPECT_EQ(given_back.front(), taken[1].block);  // m[3] now holds the first row
    // Sorting removes the order, which the swap changed, and leaves the question of whether the
    // same four blocks came back.
    std::sort(made.begin(), made.end());
    std::sort(given_back.begin(), given_back.end());
    EXPECT_EQ(given_back, made);
}

// With no rows, no row block is requested, so a reversed column range does no harm.
TEST(Matrix, NoRowsWithReversedColumnsSucceeds) {
    int** m = nullptr;
    // The columns 1..-5 have a count of -5, which would end the program if a row were requested.
    const std::vector<HeapEvent> taken = heap_events([&] { m = numlib::imatrix(1, 0, 1, -5); });
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].bytes, 0u);
    numlib::free_imatrix(m, 1, 0, 1, -5);
}

// ---- Three-dimensional arrays -----------------------------------------------------------------

struct TensorBounds {
    int rlo, rhi, clo, chi, dlo, dhi;
};

const TensorBounds kTensorBounds[] = {
    {1, 2, 1, 3, 1, 4},       {0, 1, 1, 2, -1, 1}, {5, 5, -3, -3, 0, 0}, {1, 1, 1, 1, 1, 1},
    {-2, -1, -3, -1, -4, -2}, {1, 2, 1, 2, 1, 0},  // empty depth: only the spare element
};

// Checks an array of three blocks: row pointers, column pointers and data, each with one spare
// entry in front. Every element's address is computed from the block starts and compared with what
// t[i][j][k] reaches, and the release is then checked for order.
template <class T>
void check_tensor(T*** (*allocate)(int, int, int, int, int, int),
                  void (*release)(T***, int, int, int, int, int, int), TensorBounds b) {
    SCOPED_TRACE(::testing::Message()
                 << "[" << b.rlo << ".." << b.rhi << "]x[" << b.clo << ".." << b.chi << "]x["
                 << b.dlo << ".." << b.dhi << "] width " << sizeof(T));
    const int nrow = b.rhi - b.rlo + 1;
    const int ncol = b.chi - b.clo + 1;
    const int ndep = b.dhi - b.dlo + 1;
    T*** t = nullptr;
    const std::vector<HeapEvent> taken =
        heap_events([&] { t = allocate(b.rlo, b.rhi, b.clo, b.chi, b.dlo, b.dhi); });
    ASSERT_EQ(taken.size(), 3u);
    // The + 1 in each of the three sizes is the spare entry. A 2 by 3 by 4 array therefore asks
    // for 3 row pointers, 7 column pointers and 25 elements.
    EXPECT_EQ(taken[0].bytes, (nrow + 1) * sizeof(T**));
    EXPECT_EQ(taken[1].bytes, (nrow * ncol + 1) * sizeof(T*));
    EXPECT_EQ(taken[2].bytes, (nrow * ncol * ndep + 1) * sizeof(T));
    T*** const top = static_cast<T***>(taken[0].block);
    T** const pointers = static_cast<T**>(taken[1].block);
    T* const data = static_cast<T*>(taken[2].block);

    // Entry 0 of each block is the spare.
    EXPECT_EQ(&t[b.rlo], top + 1);
    for (int i = b.rlo; i <= b.rhi; ++i) {
        for (int j = b.clo; j <= b.chi; ++j) {
            // Numbers the row and column pairs from 0, column fastest. In 1..2 by 1..3 by 1..4,
            // element [2][2][3] has pair 1 * 3 + 1 = 4 and sits at data + 1 + 4 * 4 + 2 = data +
            // 19.
            const int pair = (i - b.rlo) * ncol + (j - b.clo);
            EXPECT_EQ(&t[i][j], pointers + 1 + pair);
            for (int k = b.dlo; k <= b.dhi; ++k) {
                EXPECT_EQ(&t[i][j][k], data + 1 + pair * ndep + (k - b.dlo));
                t[i][j][k] = static_cast<T>(pair * ndep + (k - b.dlo) + 1);
            }
        }
    }
    // The values were stored as position numbers, so the data block must read 1, 2, 3 and so on
    // after its spare.
    for (int e = 1; e <= nrow * ncol * ndep; ++e) EXPECT_EQ(data[e], static_cast<T>(e));

    const std::vector<HeapEvent> returned =
        heap_events([&] { release(t, b.rlo, b.rhi, b.clo, b.chi, b.dlo, b.dhi); });
    ASSERT_EQ(returned.size(), 3u);
    // Data first, then column pointers, then row pointers: each block is found through the next
    // one, so the reverse order would read memory already freed.
    EXPECT_EQ(returned[0].block, data);
    EXPECT_EQ(returned[1].block, pointers);
    EXPECT_EQ(returned[2].block, top);
}

TEST(Tensor, ThreeBlocksWithSparesAndDepthFastest) {
    for (const TensorBounds& b : kTensorBounds) {
        check_tensor(numlib::d3tensor, numlib::free_d3tensor, b);
        check_tensor(numlib::i3tensor, numlib::free_i3tensor, b);
        check_tensor(numlib::c3tensor, numlib::free_c3tensor, b);
    }
}

TEST(Tensor, ElementsAreContiguousAcrossColumnsAndRows) {
    double*** t = nullptr;
    const std::vector<HeapEvent> taken =
        heap_events([&] { t = numlib::d3tensor(1, 2, 1, 3, 1, 4); });
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].bytes, 3 * sizeof(double**));
    EXPECT_EQ(taken[1].bytes, 7 * sizeof(double*));
    EXPECT_EQ(taken[2].bytes, 25 * sizeof(double));
    double* const data = static_cast<double*>(taken[2].block);
    EXPECT_EQ(&t[1][1][1], data + 1);
    EXPECT_EQ(&t[2][3][4], data + 24);
    for (int i = 1; i <= 2; ++i) {
        // Stops before the last column, whose final element is followed by the next row; that step
        // is checked after the loop.
        for (int j = 1; j < 3; ++j) EXPECT_EQ(&t[i][j][4] + 1, &t[i][j + 1][1]);
    }
    // The last element of row 1 is directly followed by the first of row 2, so the whole array can
    // be walked as a single run of 24 values.
    EXPECT_EQ(&t[1][3][4] + 1, &t[2][1][1]);
    numlib::free_d3tensor(t, 1, 2, 1, 3, 1, 4);
}

// The release follows only t[rlo] and t[rlo][clo].
TEST(Tensor, ReleaseReadsOnlyTheFirstPointers) {
    int*** t = nullptr;
    const std::vector<HeapEvent> taken =
        heap_events([&] { t = numlib::i3tensor(0, 2, -1, 1, 3, 4); });
    // Pointers other than t[0] and t[0][-1] are cleared, so a release that walked through the rows
    // or columns would pass null on or follow it.
    t[2] = nullptr;
    t[1][0] = nullptr;
    t[0][1] = nullptr;
    // The lower bounds 0, -1 and 3 are still correct because the shifts need them; the upper
    // bounds of -77 must have no effect.
    const std::vector<HeapEvent> returned =
        heap_events([&] { numlib::free_i3tensor(t, 0, -77, -1, -77, 3, -77); });
    ASSERT_EQ(returned.size(), 3u);
    EXPECT_EQ(returned[0].block, taken[2].block);
    EXPECT_EQ(returned[1].block, taken[1].block);
    EXPECT_EQ(returned[2].block, taken[0].block);
}

// ---- The largest blocks ------------------------------------------------------------------------

// Blocks of up to 2^31 - 1 bytes are allowed. Each case makes the array whose largest block is
// just inside that limit, writes its first and last element and releases it; the heap hands out
// address space, so only the pages written are used.
struct LargestCase {
    const char* what;
    std::size_t largest;  // bytes of the largest block requested
    // A plain function pointer, so the table can hold only lambdas without captures.
    void (*use)();
};

const LargestCase kLargestBlocks[] = {
    {"cvector of 2^31 - 1 bytes", 2147483647,
     [] {
         // Writing both ends shows that the whole range is addressable, not just that the request
         // succeeded.
         char* v = numlib::cvector(1, INT_MAX);
         v[1] = v[INT_MAX] = 'x';
         numlib::free_cvector(v, 1, INT_MAX);
     }},
    {"ivector of 2^31 - 4 bytes", 2147483644,
     [] {
         // Indices 0..536870910 are 536870911 elements of 4 bytes, which makes 2147483644 bytes.
         int* v = numlib::ivector(0, 536870910);
         v[0] = v[536870910] = 1;
         numlib::free_ivector(v, 0, 536870910);
     }},
    {"dvector of 2^31 - 8 bytes", 2147483640,
     [] {
         double* v = numlib::dvector(1, 268435455);
         v[1] = v[268435455] = 1.0;
         numlib::free_dvector(v, 1, 268435455);
     }},
    {"cmatrix row of 2^31 - 1 bytes", 2147483647,
     [] {
         char** m = numlib::cmatrix(1, 1, 1, INT_MAX);
         m[1][1] = m[1][INT_MAX] = 'x';
         numlib::free_cmatrix(m, 1, 1, 1, INT_MAX);
     }},
    {"c3tensor data of 2^31 - 1 bytes", 2147483647,
     [] {
         // One byte goes to the spare entry, so 2147483646 elements already fill the limit of
         // 2147483647 bytes.
         char*** t = numlib::c3tensor(1, 1, 1, 1, 1, 2147483646);
         t[1][1][1] = t[1][1][2147483646] = 'x';
         numlib::free_c3tensor(t, 1, 1, 1, 1, 1, 2147483646);
     }},
    {"d3tensor data of 2^31 - 8 bytes", 2147483640,
     [] {
         // With the spare there are 268435455 doubles, which makes 2147483640 bytes.
         double*** t = numlib::d3tensor(1, 1, 1, 1, 1, 268435454);
         t[1][1][1] = t[1][1][268435454] = 1.0;
         numlib::free_d3tensor(t, 1, 1, 1, 1, 1, 268435454);
     }},
};

TEST(LargestBlocks, JustInsideTheByteLimitAreMadeAndReleased) {
    for (const LargestCase& c : kLargestBlocks) {
        const std::vector<HeapEvent> events = heap_events(c.use);
        // The matrix and tensor cases also request small pointer blocks, so the largest request is
        // singled out for comparison.
        std::size_t largest = 0;
        int takes = 0, frees = 0;
        for (const HeapEvent& e : events) {
            if (e.take) {
                ++takes;
                largest = std::max(largest, e.bytes);
            } else {
                ++frees;
            }
        }
        EXPECT_EQ(largest, c.largest) << c.what;
        // Compares counts only; the addresses are matched in the smaller tests above.
        EXPECT_EQ(frees, takes) << c.what;
    }
}

// ---- Allocation failures ----------------------------------------------------------------------

struct FailureCase {
    const char* what;
    void (*call)();
    // Tells not only that the call failed but at which block, since the pointer, row and data
    // requests have their own texts.
    const char* message;
};

// Counts that no heap can satisfy: negative, or blocks beyond 2^31 - 1 bytes. Several of these
// wrap to a small count in 32-bit arithmetic and would otherwise give a block too short.
const FailureCase kCountFailures[] = {
    {"dvector hi < lo - 1", [] { numlib::dvector(1, -1); }, kVectorFailure},
    {"ivector hi < lo - 1", [] { numlib::ivector(5, 2); }, kVectorFailure},
    {"cvector hi < lo - 1", [] { numlib::cvector(0, -2); }, kVectorFailure},
    {"dvector of 2^31 + 8 bytes", [] { numlib::dvector(0, 1 << 28); }, kVectorFailure},
    {"ivector of 2^32 bytes", [] { numlib::ivector(1, 1 << 30); }, kVectorFailure},
    {"cvector of 2^32 entries", [] { numlib::cvector(INT_MIN, INT_MAX); }, kVectorFailure},
    // One element past the largest blocks that are allowed: 2^31 bytes.
    {"cvector of 2^31 bytes", [] { numlib::cvector(0, INT_MAX); }, kVectorFailure},
    {"ivector of 2^31 bytes", [] { numlib::ivector(0, 536870911); }, kVectorFailure},
    {"dvector of 2^31 bytes", [] { numlib::dvector(1, 268435456); }, kVectorFailure},
    {"cmatrix row of 2^31 bytes", [] { numlib::cmatrix(1, 1, 0, INT_MAX); }, kMatrixRowFailure},
    {"c3tensor data of 2^31 bytes", [] { numlib::c3tensor(1, 1, 1, 1, 1, INT_MAX); },
     kTensorDataFailure},
    {"d3tensor data of 2^31 bytes", [] { numlib::d3tensor(1, 1, 1, 1, 1, 268435455); },
     kTensorDataFailure},
    {"dmatrix with negative rows", [] { numlib::dmatrix(1, -1, 1, 4); }, kMatrixPointerFailure},
    {"imatrix pointer block of 2^31 + 8 bytes", [] { numlib::imatrix(0, 1 << 28, 1, 1); },
     kMatrixPointerFailure},
    {"cmatrix with negative columns", [] { numlib::cmatrix(1, 3, 1, -1); }, kMatrixRowFailure},
    {"dmatrix row of 2^31 + 8 bytes", [] { numlib::dmatrix(1, 1, 0, 1 << 28); }, kMatrixRowFailure},
    {"d3tensor with no rows", [] { numlib::d3tensor(1, 0, 1, 2, 1, 2); }, kTensorTopFailure},
    {"i3tensor with reversed columns", [] { numlib::i3tensor(1, 2, 3, 1, 1, 2); },
     kTensorTopFailure},
    {"c3tensor depth two below empty", [] { numlib::c3tensor(1, 2, 1, 2, 1, -1); },
     kTensorTopFailure},
    {"d3tensor top block of 2^31 + 8 bytes", [] { numlib::d3tensor(1, 1 << 28, 1, 1, 1, 1); },
     kTensorTopFailure},
    {"i3tensor of 2^32 + 1 pointers", [] { numlib::i3tensor(1, 1 << 16, 1, 1 << 16, 1, 1); },
     kTensorPointerFailure},
    {"d3tensor data of 2^32 + 8 bytes", [] { numlib::d3tensor(1, 16, 1, 16, 1, 1 << 21); },
     kTensorDataFailure},
    {"c3tensor data of 2^31 + 1 bytes",
     [] { numlib::c3tensor(1, 1 << 11, 1, 1 << 10, 1, 1 << 10); }, kTensorDataFailure},
};

// The sizes have to be judged before they are cut to 32 bits. For example, ivector(1, 1 << 30)
// needs 2^32 bytes, which would wrap to 0, and the i3tensor case needs 2^32 + 1 pointers, which
// would wrap to 1. The calls run in children because a correct one never returns.
TEST(AllocationFailureDeathTest, ImpossibleCountsEndThroughRunerror) {
    for (const FailureCase& c : kCountFailures) {
        EXPECT_EXIT(
            {
                join_stdout_to_stderr();
                watch_heap(0);
                c.call();
            },
            ::testing::ExitedWithCode(1), exactly_runerror(c.message))
            << c.what;
    }
}

struct RefusalCase {
    const char* what;
    void (*call)();
    // Counted over the whole call, starting with the pointer block. The first row of a matrix is
    // therefore request 2 and the last of three rows is request 4, while a tensor's data block is
    // request 3.
    int refused_request;
    const char* message;
};

// The heap refuses one ordinary request.
const RefusalCase kRefusals[] = {
    {"dvector block", [] { numlib::dvector(1, 3); }, 1, kVectorFailure},
    {"ivector block", [] { numlib::ivector(0, 3); }, 1, kVectorFailure},
    {"cvector block", [] { numlib::cvector(-1, 3); }, 1, kVectorFailure},
    {"dmatrix pointer block", [] { numlib::dmatrix(1, 3, 1, 4); }, 1, kMatrixPointerFailure},
    {"imatrix first row", [] { numlib::imatrix(0, 2, 1, 5); }, 2, kMatrixRowFailure},
    {"cmatrix last row", [] { numlib::cmatrix(1, 3, 1, 4); }, 4, kMatrixRowFailure},
    {"d3tensor top block", [] { numlib::d3tensor(1, 2, 1, 3, 1, 4); }, 1, kTensorTopFailure},
    {"i3tensor pointer block", [] { numlib::i3tensor(1, 2, 1, 3, 1, 4); }, 2,
     kTensorPointerFailure},
    {"c3tensor data block", [] { numlib::c3tensor(1, 2, 1, 3, 1, 4); }, 3, kTensorDataFailure},
};

// The sizes here are small and valid, so only the refusal can cause the failure. watch_heap comes
// directly before the call because any other malloc in between would shift the request numbers.
TEST(AllocationFailureDeathTest, RefusedRequestEndsThroughRunerror) {
    for (const RefusalCase& c : kRefusals) {
        EXPECT_EXIT(
            {
                join_stdout_to_stderr();
                watch_heap(c.refused_request);
                c.call();
            },
            ::testing::ExitedWithCode(1), exactly_runerror(c.message))
            << c.what;
    }
}

}  // namespace
