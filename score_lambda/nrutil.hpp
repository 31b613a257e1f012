// Offset-indexed vectors and matrices, and the fatal error reporter.
//
// A vector allocated over nl..nh is one heap block of exactly nh - nl + 1
// elements, reached through an address moved back by nl elements, so that
// v[nl] is the first element and v[nh] the last. A matrix is a table of row
// addresses built the same way, each row a separate block. Nothing records
// the bounds: release with the function of the same kind and the same lower
// bounds. The allocators never return failure; they end the process through
// nrerror instead.
#pragma once

#include <cstdint>

// The address `first` moved by `-nl` elements, formed as an integer so that
// an address outside the block is never produced by pointer arithmetic.
// Subscript nl of the result reaches `first[0]`.
template <class T>
inline T *offset_index(T *first, long nl) {
  return reinterpret_cast<T *>(reinterpret_cast<std::uintptr_t>(first) -
                               static_cast<std::uintptr_t>(nl) * sizeof(T));
}

// The block behind an offset-indexed address: inverse of offset_index.
template <class T>
inline T *offset_block(T *v, long nl) {
  return reinterpret_cast<T *>(reinterpret_cast<std::uintptr_t>(v) +
                               static_cast<std::uintptr_t>(nl) * sizeof(T));
}

// Receives every condition that ends a solve. `error_text` is the middle
// line of the fatal report, or null for the root scan's silent exit. A
// handler must not return: it ends the process or leaves by an exception.
using fatal_handler_t = void (*)(const char *error_text);

// Installs `handler` for the calling thread and returns the previous one;
// null restores the default, which writes the three-line report to standard
// error (nothing for a null text) and exits with status 1.
fatal_handler_t set_fatal_handler(fatal_handler_t handler);

// Three-line fatal report on standard error with `error_text` in the middle,
// then exit status 1 (through the installed handler). Does not return.
[[noreturn]] void nrerror(const char error_text[]);

// Ends the solve without a message, exit status 1 by default. Does not return.
[[noreturn]] void nrexit_silent();

// Vectors subscripted nl..nh; elements are not initialised.
float *vector(int nl, int nh);
int *ivector(int nl, int nh);
double *dvector(int nl, int nh);

// Matrices subscripted [nrl..nrh][ncl..nch]; elements are not initialised.
float **matrix(int nrl, int nrh, int ncl, int nch);
double **dmatrix(int nrl, int nrh, int ncl, int nch);

// A view of rows oldrl..oldrh of `a`, from column oldcl on, re-addressed to
// start at row newrl and column newcl. Owns only its row table.
float **submatrix(float **a, int oldrl, int oldrh, int oldcl, int oldch,
                  int newrl, int newcl);

// Release what the allocator of the same kind returned, with its bounds.
void free_ivector(int *v, int nl, int nh);
void free_dvector(double *v, int nl, int nh);
void free_dmatrix(double **m, int nrl, int nrh, int ncl, int nch);
