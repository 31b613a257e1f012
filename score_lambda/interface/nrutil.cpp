/*
 * Builds vectors and matrices with arbitrary lower subscripts out of malloc blocks. The typed
 * allocators hand their bounds and failure text to two templates, which get blocks from
 * allocate_block, stop through nrerror on null, and return addresses shifted so that the lower
 * bound reaches the first element. The release functions undo that shift before calling free, so a
 * different lower bound would give free a wrong address.
 */
#include "interface/nrutil.hpp"

#include <cstdio>
#include <cstdlib>

namespace {

// The report's first and last lines, written as they stand.
const char kReportHead[] = "Numerical support run-time error...\n";
const char kReportTail[] = "...now exiting to system...\n";
const int kFatalStatus = 1;

template <class T>
T *offset_vector(int nl, int nh, const char *failure) {
  // Widening before the subtraction keeps a range such as -2000000000..2000000000 from overflowing
  // int.
  T *block = static_cast<T *>(allocate_block(static_cast<long long>(nh) - nl + 1, sizeof(T)));
  if (block == nullptr) nrerror(failure);
  return offset_index(block, nl);
}

template <class T>
T **offset_matrix(int nrl, int nrh, int ncl, int nch, const char *table_failure,
                  const char *row_failure) {
  T **table =
      static_cast<T **>(allocate_block(static_cast<long long>(nrh) - nrl + 1, sizeof(T *)));
  if (table == nullptr) nrerror(table_failure);
  T **m = offset_index(table, nrl);
  // With nrh < nrl no row is allocated and only the one-element table exists; free_dmatrix skips
  // its row loop in the same case.
  for (int i = nrl; i <= nrh; i++) {
    T *row = static_cast<T *>(allocate_block(static_cast<long long>(nch) - ncl + 1, sizeof(T)));
    if (row == nullptr) nrerror(row_failure);
    m[i] = offset_index(row, ncl);
  }
  return m;
}

}  // namespace

void *allocate_block(long long count, std::size_t width) {
  if (count < 1) count = 1;
  return std::malloc(static_cast<std::size_t>(count) * width);
}

void nrerror(const char error_text[]) {
  // The - 1 leaves out the terminating null byte.
  std::fwrite(kReportHead, 1, sizeof kReportHead - 1, stderr);
  std::fprintf(stderr, "%s\n", error_text);
  std::fwrite(kReportTail, 1, sizeof kReportTail - 1, stderr);
  std::exit(kFatalStatus);
}

void nrexit_silent() { std::exit(kFatalStatus); }

float *vector(int nl, int nh) {
  return offset_vector<float>(nl, nh, "allocation failure in vector()");
}

int *ivector(int nl, int nh) {
  return offset_vector<int>(nl, nh, kIvectorFailureText);
}

double *dvector(int nl, int nh) {
  return offset_vector<double>(nl, nh, kDvectorFailureText);
}

float **matrix(int nrl, int nrh, int ncl, int nch) {
  return offset_matrix<float>(nrl, nrh, ncl, nch, "allocation failure 1 in matrix()",
                              "allocation failure 2 in matrix()");
}

double **dmatrix(int nrl, int nrh, int ncl, int nch) {
  return offset_matrix<double>(nrl, nrh, ncl, nch, kDmatrixTableFailureText,
                               kDmatrixRowFailureText);
}

float **submatrix(float **a, int oldrl, int oldrh, int oldcl, int /*oldch*/, int newrl,
                  int newcl) {
  float **table = static_cast<float **>(
      allocate_block(static_cast<long long>(oldrh) - oldrl + 1, sizeof(float *)));
  if (table == nullptr) nrerror("allocation failure in submatrix()");
  float **view = offset_index(table, newrl);
  // Columns shift by newcl - oldcl: with oldcl 3 and newcl 1 the offset is -2, so view[newrl][1]
  // reaches a[oldrl][3]. The elements stay shared with `a`.
  for (int k = 0; k <= oldrh - oldrl; k++)
    view[newrl + k] = offset_index(a[oldrl + k], static_cast<long>(newcl) - oldcl);
  return view;
}

void free_ivector(int *v, int nl, int /*nh*/) { std::free(offset_block(v, nl)); }

void free_dvector(double *v, int nl, int /*nh*/) { std::free(offset_block(v, nl)); }

void free_dmatrix(double **m, int nrl, int nrh, int ncl, int /*nch*/) {
  // Rows go first, because their addresses are read from the table freed last.
  for (int i = nrh; i >= nrl; i--) std::free(offset_block(m[i], ncl));
  std::free(offset_block(m, nrl));
}
