// The root-scan grids of the intervals a search scans after the current
// one, evaluated ahead of their turn on the solve's threads. A lazy root
// scan on threads hands out each interval's grid in a few requests; with
// many short intervals (one per pair of neighbouring determinant zeros,
// each of the grid rule's minimum of points) most requests are too small
// to keep the threads busy to their end. Here the request that finishes
// one interval's grid goes on into the grids of the next intervals, up to
// the same most points at once, and their scans take those values instead
// of evaluating them.
//
// The values are the uncounted evaluations the scan would make at the same
// lambdas (the same groups of lanes, each interval's grid starting a group),
// so nothing a caller sees changes: the scan still counts every block as
// it reaches it. Only lazy scans use it, whose evaluations cannot stop the
// solve, so evaluating an interval that the search never reaches (it
// accepts a root before) changes nothing but the time.
#pragma once

#include <vector>

#include "interface/records.hpp"
#include "solver/solve_context.hpp"

class GridsAhead {
 public:
  // The intervals a search scans, in order: interval k is
  // (la_min[k], la_max[k]].
  GridsAhead(std::vector<double> la_min, std::vector<double> la_max);

  // The points of interval k's grid from `from` on that were evaluated
  // ahead, at most `most` (whole groups of lanes unless they end the grid),
  // copied into sums[0..] and exact[0..] (the grid's last point's letter
  // probabilities into p_last[1..n], q_last[1..n] when they are among
  // them); returns how many (0 when none).
  int take(int k, int from, int most, Sum *sums, bool *exact, double *p_last, double *q_last,
           int n);

  // One request of points of several grids, in whole groups of lanes:
  // lambdas[i] with its letter vectors p[i], q[i] (null but at a grid's last
  // point) and where each grid's points go.
  struct Request {
    struct Segment {
      int interval, first, count, at;  // `count` points of the grid from `first`, at lambdas[at]
    };
    std::vector<Segment> segments;
    std::vector<double> lambdas;
    std::vector<double *> p, q;
  };

  // Adds to `r` the first points not yet evaluated of the grids after
  // interval k's, until it holds `most` points (fewer when no grid is
  // left); the grids' letter vectors for their last points are made here.
  void extend(int k, int most, int n, Request &r);
  // Keeps the values sums[i], exact[i] of request r (made at r.lambdas, the
  // letter vectors written) for the scans of the segments' intervals.
  void keep(const Request &r, const Sum *sums, const bool *exact);

  // The `span` points lambdas[0..span-1] of interval k's grid, which end
  // that grid, into sums, exact (and the grid's last point's letter
  // probabilities into p_last, q_last), in one request with the first
  // points of the later intervals not yet evaluated, up to `most` points in
  // all, kept for their scans.
  void evaluate(SolveContext &ctx, int k, const double *lambdas, int span, int most, Sum *sums,
                bool *exact, double *p_last, double *q_last);

 private:
  // What was evaluated of one interval's grid ahead of its scan.
  struct Grid {
    int points = -1;  // grid_points of the interval (-1: not yet worked out)
    std::vector<Sum> sums;
    std::vector<bool> exact;
    std::vector<double> p_last, q_last;  // 1..n, once the last point is evaluated
  };
  std::vector<double> la_min_, la_max_;
  std::vector<Grid> grids_;
};
