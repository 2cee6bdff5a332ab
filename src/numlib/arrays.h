#ifndef NUMLIB_ARRAYS_H
#define NUMLIB_ARRAYS_H

// Arrays over caller-chosen inclusive index ranges, and the library's fatal-error exit.
//
// Index-range handles. Every allocator here returns a plain pointer (the handle) whose value is
// the address of its heap block moved back by the lower bound, so that handle[lo] is the first
// element and handle[hi] the last; any other index is invalid. The handle does not record its
// range: the caller keeps the bounds and passes the unchanged handle, with the same bounds, to
// the release of the same element type. The caller owns the array from the allocator's return
// until that release; nothing is shared, counted or released automatically. Elements are not
// initialised.
//
// Element types: d = double (8 bytes), i = int (4-byte two's complement), c = char (1 byte).
// Bounds are 32-bit signed integers; a lower bound may be negative, zero or positive.
//
// Failure. An allocator never returns a null handle. When the heap gives no block, and when a
// block's byte count is negative or beyond the signed 32-bit range (it is never allowed to wrap
// to a small block), the allocator ends the process through runerror() with its own message,
// without releasing blocks it made before. No allocator or release reports anything else.

namespace numlib {

static_assert(sizeof(int) == 4, "integer arrays hold 4-byte integers");

// runerror: the fatal-error exit. Writes exactly three lines to standard error,
//   "Corvane run-time error...\n", message + "\n", "...now exiting to system...\n",
// the message printed as plain text (a '%' in it is not a conversion), writes nothing to standard
// output, and ends the process by normal termination (exit handlers run, streams are flushed)
// with exit status 1. Never returns.
[[noreturn]] void runerror(const char* message);

// ---- Vectors over [lo..hi] -------------------------------------------------------------------
// One heap block of exactly hi - lo + 1 elements, no spare; handle[lo..hi] are its elements.
// hi = lo - 1 is an empty vector: a distinct block with no valid index, which the release takes.
// hi < lo - 1, a block beyond 2^31 - 1 bytes, or an exhausted heap: runerror with
// "allocation failure in dvector()" (the same text for all three element types).
double* dvector(int lo, int hi);
int* ivector(int lo, int hi);
char* cvector(int lo, int hi);

// Releases a vector: v must be the handle its allocator returned for the same lo. Reads v and
// lo only; hi is ignored.
void free_dvector(double* v, int lo, int hi);
void free_ivector(int* v, int lo, int hi);
void free_cvector(char* v, int lo, int hi);

// ---- Matrices over [rlo..rhi] x [clo..chi] ---------------------------------------------------
// Row-pointer form: one block of exactly nrow = rhi - rlo + 1 row pointers (m[rlo] is its first
// entry) and, for each row i in ascending order, its own block of exactly ncol = chi - clo + 1
// elements, with m[i][clo] its first element. Rows are not contiguous with one another.
// An empty row range (rhi = rlo - 1) gives an empty pointer block and no rows; an empty column
// range (chi = clo - 1) gives every row an empty block.
// Failure of the pointer block (also a negative row count or more than 2^31 - 1 bytes):
// runerror "allocation failure 1 in matrix()". Failure of a row block (also a negative column
// count or more than 2^31 - 1 bytes, as soon as a row is requested): runerror
// "allocation failure 2 in matrix()". Same texts for all element types.
double** dmatrix(int rlo, int rhi, int clo, int chi);
int** imatrix(int rlo, int rhi, int clo, int chi);
char** cmatrix(int rlo, int rhi, int clo, int chi);

// Releases a matrix: the rows rhi down to rlo, each through m[i] + clo, then the pointer block.
// m[rlo..rhi] must still designate the nrow row blocks, each moved back by clo, in any order
// (exchanging rows keeps the matrix releasable). Reads m, rlo, rhi and clo; chi is ignored.
void free_dmatrix(double** m, int rlo, int rhi, int clo, int chi);
void free_imatrix(int** m, int rlo, int rhi, int clo, int chi);
void free_cmatrix(char** m, int rlo, int rhi, int clo, int chi);

// ---- Three-dimensional arrays over [rlo..rhi] x [clo..chi] x [dlo..dhi] ------------------------
// Exactly three heap blocks, each with a spare entry 0 that no valid index reaches:
//   top block      nrow + 1 row pointers,              t = top + 1 - rlo;
//   pointer block  nrow * ncol + 1 column pointers,    t[rlo] = pointers + 1 - clo;
//   data block     nrow * ncol * ndep + 1 elements,    t[rlo][clo] = data + 1 - dlo;
// with nrow = rhi - rlo + 1, ncol = chi - clo + 1, ndep = dhi - dlo + 1. t[i][j] is entry
// (i - rlo) * ncol + (j - clo) + 1 of the pointer block, and t[i][j][k] entry
// ((i - rlo) * ncol + (j - clo)) * ndep + (k - dlo) + 1 of the data block: depth varies fastest,
// then column, then row, all elements contiguous.
// The row and column ranges must each hold at least one index; the depth range may be empty
// (dhi = dlo - 1: no valid element). An empty or reversed row or column range, or a depth range
// more than one below empty: runerror "allocation failure in 1 in d3tensor()" before any block
// is made. Failure (heap exhausted, or more than 2^31 - 1 bytes) of the top, pointer or data
// block: runerror "allocation failure in 1 in d3tensor()", "allocation failure 2 in d3tensor()"
// or "allocation failure 3 in d3tensor()". Same texts for all element types.
double*** d3tensor(int rlo, int rhi, int clo, int chi, int dlo, int dhi);
int*** i3tensor(int rlo, int rhi, int clo, int chi, int dlo, int dhi);
char*** c3tensor(int rlo, int rhi, int clo, int chi, int dlo, int dhi);

// Releases a three-dimensional array: the data block (through t[rlo][clo]), then the pointer
// block (through t[rlo]), then the top block (through t). Those two pointers must be as the
// allocator set them; no other pointer is read. Reads t, rlo, clo and dlo; the upper bounds are
// ignored.
void free_d3tensor(double*** t, int rlo, int rhi, int clo, int chi, int dlo, int dhi);
void free_i3tensor(int*** t, int rlo, int rhi, int clo, int chi, int dlo, int dhi);
void free_c3tensor(char*** t, int rlo, int rhi, int clo, int chi, int dlo, int dhi);

}  // namespace numlib

#endif
