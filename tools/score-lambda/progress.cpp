/*
 * Decides from elapsed time and the share of work done whether a progress line is worth drawing,
 * then draws, redraws and erases it through the injected writer. start() must come before the
 * updates, since elapsed time counts from it, and finish() after them, since start() forgets a
 * drawn line without wiping it.
 */
#include "progress.hpp"

#include <chrono>
#include <cstdio>
#include <utility>

namespace score_lambda_cli {
namespace {

// Moves to the start of the line and erases it.
constexpr const char *kEraseLine = "\r\033[K";

}  // namespace

ProgressLine::ProgressLine(std::function<void(const std::string &)> write,
                           std::function<double()> clock, std::string what, std::string unit)
    : write_(std::move(write)), clock_(std::move(clock)), what_(std::move(what)),
      unit_(std::move(unit)) {}

void ProgressLine::start() {
  started_ = clock_();
  shown_ = false;
}

void ProgressLine::update(long long done, long long total) {
  // Keeps the division by done below away from zero.
  if (done <= 0 || total <= 0) return;
  const double now = clock_(), elapsed = now - started_;
  if (elapsed < kProgressFirstSeconds) return;
  if (shown_ && now - drawn_at_ < kProgressRedrawSeconds) return;
  // The estimate may fall behind the count made; the count is then the
  // best estimate.
  const long long shown_total = total < done ? done : total;
  // Assumes a steady pace: 100 of 400 done after 0.5 s gives 2 s expected, so 1.5 s left.
  const double expected = elapsed * static_cast<double>(shown_total) / static_cast<double>(done);
  // Tested only until the first drawing; a line already shown stays even if the estimate later
  // drops.
  if (!shown_ && expected <= kProgressSlowSeconds) return;
  const double left = expected > elapsed ? expected - elapsed : 0;
  char line[256];
  std::snprintf(line, sizeof line, "%s%s: %lld of about %lld %s (%d%%), about %.0f s left",
                kEraseLine, what_.c_str(), done, shown_total, unit_.c_str(),
                static_cast<int>(100.0 * done / shown_total), left);
  write_(line);
  shown_ = true;
  drawn_at_ = now;
}

void ProgressLine::finish() {
  if (shown_) write_(kEraseLine);
  shown_ = false;
}

int ProgressLine::callback(long long done, long long total, void *data) {
  static_cast<ProgressLine *>(data)->update(done, total);
  return 0;
}

double steady_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace score_lambda_cli
