// Backgrounds for --background and --subject-background: the letter
// frequencies under which the statistics of a matrix (lambda, K and H) are
// computed, read by the library (score_lambda_read_background: uniform,
// implied, a named table, or a file of "letter frequency" lines) and
// fitted to each matrix's letters there (score_lambda_background_fit).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "score_lambda/score_lambda.h"

namespace score_lambda_cli {

// A background the library has read; the library's storage is released
// with the last copy.
class Background {
 public:
  // The background `given` names; nullopt with *error ("nosuch: cannot
  // open: ...", "bad.txt:2: expected ...") when the library refuses it.
  static std::optional<Background> read(const std::string &given, std::string *error);

  score_lambda_background_kind kind() const { return b_->kind; }
  // Its name: a named one's ("robinson"), else as given (a path).
  const std::string &name() const { return name_; }
  const score_lambda_background *get() const { return b_.get(); }

 private:
  std::shared_ptr<score_lambda_background> b_;
  std::string name_;
};

// The named backgrounds, for messages and help: "uniform, implied, robinson".
std::string background_names();

}  // namespace score_lambda_cli
