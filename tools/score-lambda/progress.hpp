// A one-line progress indicator on a terminal, fed by the library's progress
// callback. It appears only once a solve has run a moment and is expected to
// take over a second in all, redraws a few times a second, and wipes itself
// when the solve ends.
#pragma once

#include <functional>
#include <string>

namespace score_lambda_cli {

// The line appears once this much time has passed...
inline constexpr double kProgressFirstSeconds = 0.25;
// ...and only when the whole solve is expected to take longer than this.
inline constexpr double kProgressSlowSeconds = 1.0;
// Least time between two redraws.
inline constexpr double kProgressRedrawSeconds = 0.1;

class ProgressLine {
 public:
  // `write` receives the terminal text (carriage returns and erase-line
  // sequences included); `clock` gives seconds from any fixed origin. The
  // line names `what` ("BLOSUM62") and counts `unit` ("evaluations").
  ProgressLine(std::function<void(const std::string &)> write, std::function<double()> clock,
               std::string what, std::string unit);

  // Starts timing one solve.
  void start();

  // `done` of about `total` units made; draws the line when due.
  void update(long long done, long long total);

  // Wipes the line if it was drawn.
  void finish();

  // score_lambda_progress_fn over a ProgressLine in `data`: updates it and
  // returns 0 (never cancels).
  static int callback(long long done, long long total, void *data);

 private:
  std::function<void(const std::string &)> write_;
  std::function<double()> clock_;
  std::string what_, unit_;
  double started_ = 0, drawn_at_ = 0;
  bool shown_ = false;
};

// Seconds of a steady clock, for ProgressLine.
double steady_seconds();

}  // namespace score_lambda_cli
