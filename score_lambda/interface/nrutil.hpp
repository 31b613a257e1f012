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

#include <cstddef>
#include <cstdint>

#include "interface/export.hpp"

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

// Middle lines of the fatal reports of a refused block, by the allocator
// that asked for it; the solve's workspace stops with the same texts.
inline constexpr char kIvectorFailureText[] = "allocation failure in ivector()";
inline constexpr char kDvectorFailureText[] = "allocation failure in dvector()";
inline constexpr char kDmatrixTableFailureText[] = "allocation failure 1 in dmatrix()";
inline constexpr char kDmatrixRowFailureText[] = "allocation failure 2 in dmatrix()";

// One block of `count` elements of `width` bytes from the platform
// allocator, or null when it refuses. An empty or reversed range (count < 1)
// asks for one element, so the caller always gets a usable address.
void *allocate_block(long long count, std::size_t width);

// Three-line fatal report on standard error with `error_text` in the middle,
// then exit status 1. Does not return.
[[noreturn]] SCORE_LAMBDA_STAGE void nrerror(const char error_text[]);

// Ends the process with exit status 1 and no message. Does not return.
[[noreturn]] void nrexit_silent();

// Vectors subscripted nl..nh; elements are not initialised.
SCORE_LAMBDA_STAGE float *vector(int nl, int nh);
SCORE_LAMBDA_STAGE int *ivector(int nl, int nh);
SCORE_LAMBDA_STAGE double *dvector(int nl, int nh);

// Matrices subscripted [nrl..nrh][ncl..nch]; elements are not initialised.
SCORE_LAMBDA_STAGE float **matrix(int nrl, int nrh, int ncl, int nch);
SCORE_LAMBDA_STAGE double **dmatrix(int nrl, int nrh, int ncl, int nch);

// A view of rows oldrl..oldrh of `a`, from column oldcl on, re-addressed to
// start at row newrl and column newcl. Owns only its row table.
SCORE_LAMBDA_STAGE float **submatrix(float **a, int oldrl, int oldrh, int oldcl, int oldch,
                  int newrl, int newcl);

// Release what the allocator of the same kind returned, with its bounds.
SCORE_LAMBDA_STAGE void free_ivector(int *v, int nl, int nh);
SCORE_LAMBDA_STAGE void free_dvector(double *v, int nl, int nh);
SCORE_LAMBDA_STAGE void free_dmatrix(double **m, int nrl, int nrh, int ncl, int nch);
