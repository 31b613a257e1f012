// The C entries' shared pieces of entry_support.hpp.
#include "entries/entry_support.hpp"

#include <cstring>

// True when `config` is non-null and its `size` reaches past `field`.
#define SCORE_LAMBDA_CONFIG_COVERS(config, field) \
  ((config) != nullptr &&                         \
   (config)->size >= offsetof(score_lambda_config, field) + sizeof(score_lambda_config::field))

// These functions give each C entry the same start: settings completed with defaults, a result
// that reads as a failure until something fills it in, and a printable name for a letter.
// read_config begins from the defaults and copies over only the fields that the caller's structure
// is large enough to hold.
score_lambda_config read_config(const score_lambda_config *config) {
  score_lambda_config c;
  score_lambda_config_init(&c);
  if (SCORE_LAMBDA_CONFIG_COVERS(config, max_evaluations))
    c.max_evaluations = config->max_evaluations;
  if (SCORE_LAMBDA_CONFIG_COVERS(config, threads)) c.threads = config->threads;
  if (SCORE_LAMBDA_CONFIG_COVERS(config, letters)) c.letters = config->letters;
  if (SCORE_LAMBDA_CONFIG_COVERS(config, progress)) c.progress = config->progress;
  if (SCORE_LAMBDA_CONFIG_COVERS(config, progress_data)) c.progress_data = config->progress_data;
  if (SCORE_LAMBDA_CONFIG_COVERS(config, max_statistics_work))
    c.max_statistics_work = config->max_statistics_work;
  return c;
}

#undef SCORE_LAMBDA_CONFIG_COVERS

void reset_result(score_lambda_result *out, int n) {
  std::memset(out, 0, sizeof *out);
  // A result that nothing fills in later therefore reads as refused, not as solved with lambda 0.
  out->status = SCORE_LAMBDA_BAD_INPUT;
  out->lambda = -1.0;
  out->letter = -1;
  out->n = n;
}

letter_name::letter_name(const char *const *letters, int letter, Length length) : name_(text_) {
  if (letters != nullptr && letters[letter] != nullptr) {
    // The whole name is borrowed, not copied, so the caller's string must outlive this object.
    if (length == kWhole)
      name_ = letters[letter];
    else
      std::snprintf(text_, sizeof text_, "%s", letters[letter]);
  } else {
    std::snprintf(text_, sizeof text_, "%d", letter);
  }
}
