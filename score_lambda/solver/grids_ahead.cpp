#include "solver/grids_ahead.hpp"

#include <memory>
#include <utility>

#include "solver/evaluations.hpp"
#include "solver/plan.hpp"

GridsAhead::GridsAhead(std::vector<double> la_min, std::vector<double> la_max)
    : la_min_(std::move(la_min)), la_max_(std::move(la_max)), grids_(la_min_.size()) {}

int GridsAhead::take(int k, int from, int most, Sum *sums, bool *exact, double *p_last,
                     double *q_last, int n) {
  if (k < 0 || k >= static_cast<int>(grids_.size())) return 0;
  Grid &g = grids_[static_cast<std::size_t>(k)];
  int stored = static_cast<int>(g.sums.size());
  if (from >= stored) return 0;
  if (stored - from > most) stored = from + most - most % kMaxLanes;
  for (int i = from; i < stored; i++) {
    sums[i - from] = g.sums[static_cast<std::size_t>(i)];
    exact[i - from] = g.exact[static_cast<std::size_t>(i)];
  }
  if (stored == g.points && !g.p_last.empty())
    for (int i = 1; i <= n; i++) {
      p_last[i] = g.p_last[static_cast<std::size_t>(i)];
      q_last[i] = g.q_last[static_cast<std::size_t>(i)];
    }
  return stored - from;
}

namespace {

// Pads r to whole groups of lanes with its last lambda (no letters asked).
void pad(GridsAhead::Request &r) {
  while (r.lambdas.size() % kMaxLanes != 0) {
    r.lambdas.push_back(r.lambdas.back());
    r.p.push_back(nullptr);
    r.q.push_back(nullptr);
  }
}

}  // namespace

// Every interval's points start a group of lanes, as they do in its own
// scan: a segment that ends a grid is padded to whole groups with its last
// lambda, and one that does not is cut to whole groups.
void GridsAhead::extend(int k, int most, int n, Request &r) {
  for (std::size_t j = static_cast<std::size_t>(k) + 1;
       j < grids_.size() && static_cast<int>(r.lambdas.size()) < most; j++) {
    Grid &g = grids_[j];
    if (g.points < 0) g.points = grid_points(la_max_[j] - la_min_[j]);
    int stored = static_cast<int>(g.sums.size());
    for (const Request::Segment &s : r.segments)  // already in this request
      if (s.interval == static_cast<int>(j)) stored = s.first + s.count;
    if (g.points <= stored) continue;  // no grid, or all of it evaluated
    int count = g.points - stored;
    const int room = most - static_cast<int>(r.lambdas.size());
    if (count > room) count = room - room % kMaxLanes;
    if (count <= 0) break;
    const bool ends = stored + count == g.points;
    if (ends) {
      g.p_last.assign(static_cast<std::size_t>(n) + 1, 0.0);
      g.q_last.assign(static_cast<std::size_t>(n) + 1, 0.0);
    }
    r.segments.push_back({static_cast<int>(j), stored, count, static_cast<int>(r.lambdas.size())});
    for (int i = 0; i < count; i++) {
      r.lambdas.push_back(grid_lambda(la_min_[j], la_max_[j], g.points, stored + i));
      r.p.push_back(ends && i == count - 1 ? g.p_last.data() : nullptr);
      r.q.push_back(ends && i == count - 1 ? g.q_last.data() : nullptr);
    }
    pad(r);
  }
}

void GridsAhead::keep(const Request &r, const Sum *sums, const bool *exact) {
  for (const Request::Segment &s : r.segments) {
    Grid &g = grids_[static_cast<std::size_t>(s.interval)];
    if (static_cast<int>(g.sums.size()) != s.first) continue;  // not where its grid stands
    for (int i = 0; i < s.count; i++) {
      g.sums.push_back(sums[s.at + i]);
      g.exact.push_back(exact[s.at + i]);
    }
  }
}

void GridsAhead::evaluate(SolveContext &ctx, int k, const double *lambdas, int span, int most,
                          Sum *sums, bool *exact, double *p_last, double *q_last) {
  // One request: interval k's points, then the later intervals' in order.
  Request r;
  for (int i = 0; i < span; i++) {
    r.lambdas.push_back(lambdas[i]);
    r.p.push_back(i == span - 1 ? p_last : nullptr);
    r.q.push_back(i == span - 1 ? q_last : nullptr);
  }
  pad(r);
  extend(k, most, ctx.n(), r);
  const std::size_t total = r.lambdas.size();
  std::vector<Sum> made(total);
  std::unique_ptr<bool[]> made_exact(new bool[total]);
  ctx.inverse_sums_uncounted(r.lambdas.data(), static_cast<int>(total), made.data(), r.p.data(),
                             r.q.data(), ctx.widest(), made_exact.get());
  for (int i = 0; i < span; i++) {
    sums[i] = made[static_cast<std::size_t>(i)];
    exact[i] = made_exact[static_cast<std::size_t>(i)];
  }
  keep(r, made.data(), made_exact.get());
}
