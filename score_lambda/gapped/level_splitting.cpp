#include "gapped/level_splitting.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "gapped/tail_estimate.hpp"
#include "kernels/thread_pool.hpp"

namespace gapped {

namespace {

// A dropped cell (far below any score, and safe to subtract a gap cost from).
constexpr std::int32_t kDropped = -(1 << 29);
// The random streams of replicate r: (kSplitStreams + r) << kReplicateShift,
// plus level << kLevelShift, plus the walker (the last stream of a level,
// `walkers`, draws its resampling).
constexpr std::uint64_t kSplitStreams = std::uint64_t{3} << 24;
constexpr int kReplicateShift = 36;
constexpr int kLevelShift = 20;
// Levels whose shares are multiplied within a replicate before pooling.
constexpr int kBlockLevels = 8;

// One side of a layer: the cells (t, k) of the column for t = lo .. lo +
// size - 1, or (k, t) of the row, with H, the gap running along the line
// (vertical in a column) and the gap across it (horizontal in a column),
// cell t at index start + t - lo of each. Cells outside are dropped.
struct Line {
  int lo = 0, size = 0, start = 0;
  std::vector<std::int32_t> h, along, across;
  int end() const { return lo + size; }
  std::int32_t at(const std::vector<std::int32_t> &v, int t) const {
    return t >= lo && t < end() ? v[static_cast<std::size_t>(start + t - lo)] : kDropped;
  }
  // Room for index `last` in each vector.
  void reserve_through(std::size_t last) {
    if (h.size() <= last) {
      const std::size_t room = std::max<std::size_t>(2 * last, 16);
      h.resize(room);
      along.resize(room);
      across.resize(room);
    }
  }
};

// dst = src, keeping only the live cells (at start 0).
void copy_line(Line &dst, const Line &src) {
  dst.lo = src.lo;
  dst.size = src.size;
  dst.start = 0;
  const auto from = static_cast<std::ptrdiff_t>(src.start), to = from + src.size;
  dst.h.assign(src.h.begin() + from, src.h.begin() + to);
  dst.along.assign(src.along.begin() + from, src.along.begin() + to);
  dst.across.assign(src.across.begin() + from, src.across.begin() + to);
}

struct Walker {
  std::vector<std::uint8_t> a, b;  // letters of the rows and columns drawn so far
  int k = 0;                       // the layer last computed
  std::int32_t best = 0;           // best score of any cell so far
  Line column, row;                // layer k
  double weight = 1;
};

Walker start_walker() {
  Walker w;
  w.column.size = 1;
  w.column.h = {0};
  w.column.along = {kDropped};
  w.column.across = {kDropped};
  w.row = w.column;
  return w;
}

// dst = src, reusing dst's buffers.
void copy_walker(Walker &dst, const Walker &src) {
  dst.a = src.a;
  dst.b = src.b;
  dst.k = src.k;
  dst.best = src.best;
  dst.weight = src.weight;
  copy_line(dst.column, src.column);
  copy_line(dst.row, src.row);
}

// Layer k+1's side of a line from layer k's (`prev`): cells t = prev.lo ..
// k, where score(t) is the score of the diagonal step into cell t (from
// cell t - 1 of prev). Cells below `floor` are dropped, and `out` keeps the
// live stretch. Returns the best H (kDropped when none lives); adds the
// cells computed to *cells.
template <class Score>
std::int32_t next_line(const Line &prev, int k, std::int32_t floor, std::int32_t open_extend,
                       std::int32_t extend, Score score, Line &out, std::int64_t *cells) {
  out.lo = out.size = out.start = 0;
  if (prev.size == 0) return kDropped;
  const int lo = prev.lo, end = prev.end();
  out.reserve_through(static_cast<std::size_t>(k - lo));
  std::int32_t *h_out = out.h.data(), *along_out = out.along.data(),
               *across_out = out.across.data();
  const std::int32_t *h_in = prev.h.data() + prev.start, *across_in = prev.across.data() + prev.start;
  std::int32_t best = kDropped, along = kDropped, h_before = kDropped;
  int first = k + 1, last = -1;
  // One cell from its three candidates; a cell below the floor is dropped.
  auto cell = [&](int t, std::int32_t diagonal, std::int32_t across) {
    along = std::max(h_before - open_extend, along - extend);
    std::int32_t h = std::max(diagonal, std::max(along, across));
    const bool dropped = h < floor;
    h = dropped ? kDropped : h;
    along = dropped ? kDropped : along;
    across = dropped ? kDropped : across;
    const std::size_t u = static_cast<std::size_t>(t - lo);
    h_out[u] = h;
    along_out[u] = along;
    across_out[u] = across;
    h_before = h;
    best = std::max(best, h);
    first = !dropped && t < first ? t : first;
    last = dropped ? last : t;
  };
  // Cell lo has no diagonal in prev; cells lo+1 .. end-1 have all three;
  // cell end only the diagonal and the gap along; beyond, the gap along.
  cell(lo, kDropped, std::max(h_in[0] - open_extend, across_in[0] - extend));
  const int full_end = std::min(end, k + 1);
  for (int t = lo + 1; t < full_end; t++) {
    const std::size_t u = static_cast<std::size_t>(t - lo);
    cell(t, h_in[u - 1] + score(t), std::max(h_in[u] - open_extend, across_in[u] - extend));
  }
  int t = full_end;
  if (t == end && t <= k) {
    cell(t, h_in[t - 1 - lo] + score(t), kDropped);
    for (t++; t <= k && along > kDropped; t++) cell(t, kDropped, kDropped);
  }
  *cells += t - lo;
  if (last < 0) return kDropped;
  out.lo = first;
  out.start = first - lo;
  out.size = last - first + 1;
  return best;
}

// Appends cell k+1 (the corner) to a line that ends at or before k.
void append_corner(Line &line, int k, std::int32_t h, std::int32_t along, std::int32_t across) {
  if (line.size == 0) {
    line.lo = k + 1;
    line.start = 0;
  }
  const std::size_t at = static_cast<std::size_t>(line.start + k + 1 - line.lo);
  line.reserve_through(at);
  for (std::size_t u = static_cast<std::size_t>(line.start + line.size); u < at; u++)
    line.h[u] = line.along[u] = line.across[u] = kDropped;
  line.h[at] = h;
  line.along[at] = along;
  line.across[at] = across;
  line.size = k + 2 - line.lo;
}

// The scratch of one thread: the next layer's lines.
struct Scratch {
  Line column, row;
};

// Grows walker w by layer k+1 from `stream`; returns the layer's best H
// (kDropped when no cell lives).
std::int32_t grow(Walker &w, const SplitPlan &plan, const std::vector<std::int32_t> &by_column,
                  RandomStream &stream, Scratch &scratch, std::int64_t *cells) {
  const Scoring &s = *plan.scoring;
  const int n = s.n, k = w.k;
  std::uint8_t x, y;
  plan.first->draw(stream, &x, 1);
  plan.second->draw(stream, &y, 1);
  w.a.push_back(x);
  w.b.push_back(y);
  const std::int32_t floor = w.best - plan.drop, o = s.open_extend, e = s.extend;
  // Column k+1: cell (i, k+1) takes the diagonal from (i-1, k) with s(a_i, y).
  const std::int32_t *to_y = &by_column[static_cast<std::size_t>(y) * n];
  const std::uint8_t *a = w.a.data(), *b = w.b.data();
  std::int32_t best = next_line(
      w.column, k, floor, o, e, [&](int i) { return to_y[a[i - 1]]; }, scratch.column, cells);
  // Row k+1: cell (k+1, j) takes the diagonal from (k, j-1) with s(x, b_j).
  const std::int32_t *from_x = &s.s[static_cast<std::size_t>(x) * n];
  best = std::max(best, next_line(
                            w.row, k, floor, o, e, [&](int j) { return from_x[b[j - 1]]; },
                            scratch.row, cells));
  // The corner (k+1, k+1): vertical from (k, k+1), horizontal from (k+1, k).
  const Line &c = scratch.column, &r = scratch.row;
  const std::int32_t vertical = std::max(c.at(c.h, k) - o, c.at(c.along, k) - e);
  const std::int32_t horizontal = std::max(r.at(r.h, k) - o, r.at(r.along, k) - e);
  const std::int32_t before = w.column.at(w.column.h, k);
  std::int32_t h = before > kDropped ? before + s.s[static_cast<std::size_t>(x) * n + y] : kDropped;
  h = std::max(h, std::max(vertical, horizontal));
  *cells += 1;
  if (h >= floor) {
    append_corner(scratch.column, k, h, vertical, horizontal);
    append_corner(scratch.row, k, h, horizontal, vertical);
    best = std::max(best, h);
  }
  std::swap(w.column, scratch.column);
  std::swap(w.row, scratch.row);
  w.k = k + 1;
  w.best = std::max(w.best, best);
  return best;
}

SplitReplicate run_replicate(const SplitPlan &plan, std::uint64_t r,
                             const std::vector<std::int32_t> &by_column, Scratch &scratch) {
  SplitReplicate out;
  out.share.assign(static_cast<std::size_t>(plan.levels), 0.0);
  const std::uint64_t base = (kSplitStreams + r) << kReplicateShift;
  const std::size_t walkers = static_cast<std::size_t>(plan.walkers);
  // The walkers that reached the level before (`parents`) and those
  // reaching this one (the first `kept_count` of `kept`), in pools whose
  // buffers are reused from level to level; picks[k] is walker k's parent.
  std::vector<Walker> parents(1, start_walker()), kept(walkers + 1);
  std::vector<std::size_t> picks(walkers, 0);
  for (int l = 1; l <= plan.levels; l++) {
    // In 64 bits: a level step from a tiny lambda may be large.
    const std::int64_t level = std::int64_t{l} * plan.level_step, below = level - plan.level_step;
    const std::uint64_t streams = base + (static_cast<std::uint64_t>(l) << kLevelShift);
    double reached = 0;
    std::size_t kept_count = 0;
    for (std::size_t k = 0; k < walkers; k++) {
      Walker &w = kept[kept_count];
      copy_walker(w, parents[picks[k]]);
      RandomStream stream(plan.seed, streams + k);
      bool alive = true;
      int depth = 0;  // roulettes passed
      while (alive && w.best < level) {
        if (out.cells > plan.max_cells) {
          out.complete = false;
          return out;
        }
        const std::int32_t layer = grow(w, plan, by_column, stream, scratch, &out.cells);
        if (layer == kDropped) alive = false;
        while (alive && plan.roulette_step > 0 &&
               layer < below - std::int64_t{depth + 1} * plan.roulette_step) {
          depth++;
          if (stream.uniform() < 0.5)
            w.weight *= 2;
          else
            alive = false;
        }
      }
      if (alive) {
        reached += w.weight;
        kept_count++;
      }
    }
    // Every walker entered with weight 1.
    out.share[static_cast<std::size_t>(l - 1)] = reached / static_cast<double>(walkers);
    if (kept_count == 0) break;
    // Systematic resampling: `walkers` equally spaced points over the kept
    // weights, one offset drawn for all; each pick goes on with weight 1.
    RandomStream pick(plan.seed, streams + walkers);
    const double spacing = reached / static_cast<double>(walkers);
    double point = pick.uniform() * spacing, covered = kept[0].weight;
    std::size_t j = 0;
    for (std::size_t k = 0; k < walkers; k++, point += spacing) {
      while (point >= covered && j + 1 < kept_count) covered += kept[++j].weight;
      picks[k] = j;
    }
    for (std::size_t k = 0; k < kept_count; k++) kept[k].weight = 1;
    std::swap(parents, kept);
    if (kept.size() < walkers + 1) kept.resize(walkers + 1);
  }
  return out;
}

}  // namespace

void run_replicates(const SplitPlan &plan, std::uint64_t begin, std::uint64_t end, int threads,
                    std::vector<SplitReplicate> &out) {
  const Scoring &s = *plan.scoring;
  std::vector<std::int32_t> by_column(s.s.size());
  for (int a = 0; a < s.n; a++)
    for (int b = 0; b < s.n; b++)
      by_column[static_cast<std::size_t>(b) * s.n + a] = s.s[static_cast<std::size_t>(a) * s.n + b];
  out.assign(static_cast<std::size_t>(end - begin), SplitReplicate{});
  auto body = [&](std::size_t from, std::size_t to) {
    Scratch scratch;
    for (std::size_t k = from; k < to; k++) out[k] = run_replicate(plan, begin + k, by_column, scratch);
  };
  score_lambda_detail::thread_pool::shared().parallel_for(static_cast<std::size_t>(end - begin), 1,
                                                          body, threads);
}

SplitEstimate estimate_split(const std::vector<SplitReplicate> &replicates,
                             const SplitPlan &plan) {
  SplitEstimate e;
  const std::size_t count = replicates.size();
  if (count < 2 || plan.first_used >= plan.levels) return e;
  // A replicate's product of shares over a run of levels estimates the
  // chance of that rise without bias; the shares of one level pooled over
  // replicates would not (a level's entrants are a finite resample, which
  // biases its share by about 1 / walkers). Pooled products over long runs
  // are unbiased but spread widely. So the levels go in blocks of
  // kBlockLevels: products within a block, pooled over replicates, and the
  // pooled blocks multiplied.
  const int blocks = (plan.levels - plan.first_used + kBlockLevels - 1) / kBlockLevels;
  std::vector<double> products(count * static_cast<std::size_t>(blocks), 1.0);
  for (std::size_t r = 0; r < count; r++) {
    if (!replicates[r].complete) return e;
    for (int l = plan.first_used; l < plan.levels; l++)
      products[r * blocks + static_cast<std::size_t>((l - plan.first_used) / kBlockLevels)] *=
          replicates[r].share[static_cast<std::size_t>(l)];
  }
  const double rise = static_cast<double>(plan.levels - plan.first_used) * plan.level_step;
  // Lambda from the pooled blocks of every replicate but `skip` (none when
  // skip = count); false when some block was never climbed.
  auto slope = [&](std::size_t skip, double *lambda) {
    double log_p = 0;
    for (int b = 0; b < blocks; b++) {
      double sum = 0;
      for (std::size_t r = 0; r < count; r++)
        if (r != skip) sum += products[r * blocks + static_cast<std::size_t>(b)];
      if (!(sum > 0)) return false;
      log_p += std::log(sum / static_cast<double>(count - (skip < count ? 1 : 0)));
    }
    *lambda = -log_p / rise;
    return true;
  };
  std::vector<double> lambdas(count);
  for (std::size_t r = 0; r < count; r++)
    if (!slope(r, &lambdas[r])) return e;
  if (!slope(count, &e.lambda) || !(e.lambda > 0)) return e;
  e.lambda_error = jackknife_error(lambdas);
  e.valid = true;
  return e;
}

}  // namespace gapped
