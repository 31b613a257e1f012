// What the C entries share: the caller's config read as far as its `size`
// reaches, a result's neutral values, the message line, a letter's name.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "score_lambda/score_lambda.h"

// The caller's settings (null: the defaults of score_lambda_config_init),
// each field read only when the caller's `size` reaches past its end; the
// fields beyond keep their defaults.
score_lambda_config read_config(const score_lambda_config *config);

// Fills *out with its neutral values for an alphabet of `n` letters: all
// zero, status SCORE_LAMBDA_BAD_INPUT, lambda -1, no letter.
void reset_result(score_lambda_result *out, int n);

// Writes one printf-style line into the fixed buffer `message`, cut to fit.
template <std::size_t N>
__attribute__((format(printf, 2, 3))) void write_message(char (&message)[N], const char *format,
                                                         ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, N, format, args);
  va_end(args);
}

// A letter's name for messages: letters[letter] when the caller gives both,
// else the letter's 0-based index. kCut keeps at most kLetterNameCut bytes
// of a given name; kWhole keeps it as it is.
class letter_name {
 public:
  enum Length { kWhole, kCut };
  static constexpr std::size_t kLetterNameCut = 31;

  letter_name(const char *const *letters, int letter, Length length);
  letter_name(const letter_name &) = delete;
  letter_name &operator=(const letter_name &) = delete;
  const char *c_str() const { return name_; }

 private:
  char text_[kLetterNameCut + 1];
  const char *name_;  // text_, or the caller's name when kept whole
};
