// The typed signal that ends one solve early: a spent evaluation budget, a
// cancel from the observer, or a condition that ends process_array's host
// (a refused allocation, a row of exp(lambda * S) with nothing non-zero, a
// root scan that cannot settle its first sign). It unwinds to the entry
// that started the solve, which owns everything the solve holds.
#pragma once

#include <exception>

#include "score_lambda/score_lambda.h"

class SolveStop : public std::exception {
 public:
  // `text` is the middle line of process_array's fatal report, or null for
  // its silent exit; it must outlive the signal (a literal).
  SolveStop(score_lambda_status status, const char *text) : status_(status), text_(text) {}
  score_lambda_status status() const { return status_; }
  const char *text() const { return text_; }
  const char *what() const noexcept override { return text_ != nullptr ? text_ : "silent exit"; }

 private:
  score_lambda_status status_;
  const char *text_;
};

// process_array's silent exit: the root scan could not settle its first sign.
[[noreturn, gnu::cold]] inline void stop_silently() { throw SolveStop(SCORE_LAMBDA_FATAL, nullptr); }

// Storage the solve needs was refused: process_array ends its host with the
// report whose middle line is `text`; the diagnostic entries return
// SCORE_LAMBDA_NO_MEMORY.
[[noreturn, gnu::cold]] inline void stop_for_memory(const char *text) {
  throw SolveStop(SCORE_LAMBDA_NO_MEMORY, text);
}

// A fatal condition with the middle line of its report.
[[noreturn, gnu::cold]] inline void stop_fatally(const char *text) {
  throw SolveStop(SCORE_LAMBDA_FATAL, text);
}
