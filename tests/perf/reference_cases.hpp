// The matrices whose results were recorded before the speed work, and the
// values recorded for each: lambda, and at four points of the search range
// (and, for the bundled matrices, at one fixed lambda) the determinant, the
// inverse sum and a digest of the letter probabilities. A lambda alone would
// hide many rounding changes (the bisection often lands on the same double);
// the stage values show each of them. Values are written with %a, so two
// equal lines mean equal bits.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "interface/nrutil.hpp"
#include "support/one_based.hpp"
#include "interface/stages.hpp"
#include "score_lambda/score_lambda.h"
#include "support/matrix_file.hpp"
#include "synthetic_matrix.hpp"

namespace score_lambda_perf {

struct ReferenceCase {
  std::string name;
  int n;
  std::vector<double> scores;  // row-major n x n
  bool bundled;                // solved through process_array
};

// The bundled amino-acid matrices, then synthetic ones: alphabets 4, 20, 24
// and 64 scaled to upper bounds of 1, 10 and 100, and with the integer
// scores as made (odd alphabets and two without symmetry among them).
inline std::vector<ReferenceCase> reference_cases(const std::string &matrix_dir) {
  std::vector<ReferenceCase> cases;
  for (const char *name : {"BLOSUM45", "BLOSUM50", "BLOSUM62", "BLOSUM80", "BLOSUM90", "PAM30",
                           "PAM70", "PAM250"}) {
    std::vector<double> scores;
    test_support::read_matrix_scores(matrix_dir + "/" + name, test_support::kAminoOrder, scores);
    cases.push_back({name, test_support::kAmino, scores, true});
  }
  struct Synthetic {
    int n;
    double bound;  // 0: integer scores, unscaled
    int seed;
    bool symmetric;
  };
  const Synthetic synthetic[] = {
      {4, 1, 1, true},   {4, 10, 1, true},   {4, 100, 1, true},  {20, 1, 1, true},
      {20, 10, 1, true}, {20, 100, 1, true}, {24, 1, 1, true},   {24, 10, 1, true},
      {24, 100, 1, true}, {64, 1, 1, true},  {64, 10, 1, true},  {64, 100, 1, true},
      {4, 0, 2, true},   {5, 0, 3, true},    {13, 0, 4, true},   {20, 0, 5, true},
      {33, 0, 6, true},  {64, 0, 7, false},  {7, 0, 8, false},   {21, 0, 9, false},
  };
  for (const Synthetic &s : synthetic) {
    char kind[32];
    if (s.bound > 0)
      std::snprintf(kind, sizeof kind, "bound%g", s.bound);
    else
      std::snprintf(kind, sizeof kind, "integer");
    char name[96];
    std::snprintf(name, sizeof name, "synthetic-n%d-%s-seed%d%s", s.n, kind, s.seed,
                  s.symmetric ? "" : "-asym");
    cases.push_back(
        {name, s.n,
         s.bound > 0 ? score_lambda_bench::scores_with_bound(s.n, s.bound, s.seed, s.symmetric)
                     : score_lambda_bench::log_odds_scores(s.n, s.seed, s.symmetric),
         false});
  }
  return cases;
}

inline std::string hex(double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", x);
  return text;
}

// FNV-1a over the bits of p[1..n] then q[1..n].
inline std::uint64_t digest(const double *p, const double *q, int n) {
  std::uint64_t h = 14695981039346656037ULL;
  for (const double *v : {p, q})
    for (int i = 1; i <= n; i++) {
      std::uint64_t bits;
      std::memcpy(&bits, &v[i], sizeof bits);
      for (int b = 0; b < 8; b++) {
        h ^= (bits >> (8 * b)) & 0xff;
        h *= 1099511628211ULL;
      }
    }
  return h;
}

const int kProbes = 4;
// The fixed lambda at which the bundled matrices' stages are recorded too.
const double kFixedProbe = 0.25;

// The recorded lines of one case, each starting with its name:
//   NAME lambda HEX DECIMAL
//   NAME probe K LAMBDA det HEX sum HEX flag F pq DIGEST      (K = 1..4)
//   NAME at LAMBDA det HEX sum HEX flag F pq DIGEST           (bundled only)
// where probe K is at Lambda_UB * K / 4 of the solve and the last line at
// kFixedProbe. Prints the entry point's result line for bundled matrices.
inline std::vector<std::string> reference_lines(ReferenceCase &c) {
  test_support::OneBased m(c.scores, c.n);
  std::vector<double> p(c.n), q(c.n);
  double lambda = c.bundled ? process_array(c.scores.data(), 400)
                            : calculate_lambda(m.get(), c.n, offset_index(p.data(), 1),
                                               offset_index(q.data(), 1));
  std::vector<std::string> lines;
  char line[512];
  std::snprintf(line, sizeof line, "%s lambda %a %.17g", c.name.c_str(), lambda, lambda);
  lines.push_back(line);

  double bound = Lambda_UB;
  double **a = dmatrix(1, c.n, 1, c.n);
  double *pv = dvector(1, c.n), *qv = dvector(1, c.n);
  // "probe K LAMBDA" or "at LAMBDA", then the stage values there.
  auto probe = [&](const char *where, double at) {
    double det = Check_det(m.get(), a, at);
    Sum sum = Check_root(m.get(), a, at, pv, qv);
    std::snprintf(line, sizeof line, "%s %s %a det %a sum %a flag %d pq %016llx", c.name.c_str(),
                  where, at, det, sum.value, sum.flag,
                  static_cast<unsigned long long>(digest(pv, qv, c.n)));
    lines.push_back(line);
  };
  for (int k = 1; k <= kProbes; k++) {
    char where[32];
    std::snprintf(where, sizeof where, "probe %d", k);
    probe(where, bound * k / kProbes);
  }
  if (c.bundled) probe("at", kFixedProbe);
  free_dvector(qv, 1, c.n);
  free_dvector(pv, 1, c.n);
  free_dmatrix(a, 1, c.n, 1, c.n);
  return lines;
}

}  // namespace score_lambda_perf
