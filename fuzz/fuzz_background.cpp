// Fuzz target: the library's background reader and fit
// (score_lambda_parse_background, score_lambda_read_background on a name
// taken from the input, score_lambda_background_fit). Any text must end in
// a table of distinct letters with finite, non-negative frequencies, or in
// an error naming a line of the text; fitting the table to its own letters
// must give frequencies ready for the statistics, or a reason; every result
// must release all it holds.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "line_count.hpp"
#include "score_lambda/score_lambda.h"

namespace {

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "fuzz_background: %s\n", what);
  std::abort();
}

// Fits `b` to `letters`: OK with n frequencies that are finite and not
// negative, or a refusal with a message.
void check_fit(const score_lambda_background &b, const std::vector<const char *> &letters) {
  score_lambda_frequencies f;
  score_lambda_frequencies_init(&f);
  const int n = static_cast<int>(letters.size());
  score_lambda_read_status status = score_lambda_background_fit(&b, letters.data(), n, &f);
  if (status != f.status) fail("fit status not the one returned");
  if (std::memchr(f.message, '\0', sizeof f.message) == nullptr) fail("message not terminated");
  if (status != SCORE_LAMBDA_READ_OK) {
    if (f.message[0] == '\0') fail("a refusal without a reason");
    return;
  }
  double sum = 0;
  for (int i = 0; i < n; i++) {
    if (!std::isfinite(f.frequencies[i]) || f.frequencies[i] < 0) fail("fitted frequency bad");
    sum += f.frequencies[i];
  }
  if (std::fabs(sum - 1) > SCORE_LAMBDA_FREQUENCY_SUM_TOLERANCE * 1.01)
    fail("fitted frequencies do not sum to 1");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);
  const int lines = fuzzing::line_count(text);
  score_lambda_background b;
  score_lambda_background_init(&b);
  score_lambda_parse_background(text.data(), text.size(), &b);
  if (b.status != SCORE_LAMBDA_READ_OK) {
    if (b.letters != nullptr || b.frequencies != nullptr) fail("a failure holds storage");
    if (b.message[0] == '\0') fail("error without a reason");
    if (b.line < 0 || b.line > lines) fail("error names no line of the text");
    score_lambda_background_free(&b);
  } else {
    if (b.n < 1 || b.n > SCORE_LAMBDA_MAX_BACKGROUND_LETTERS) fail("table size out of range");
    std::set<std::string> seen;
    std::vector<const char *> letters;
    for (int k = 0; k < b.n; k++) {
      const std::string letter = b.letters[k];
      if (letter.empty() || letter[0] == '#') fail("letter empty or a comment");
      if (letter.find_first_of(" \t\r\n,") != std::string::npos) fail("letter holds a separator");
      if (!std::isfinite(b.frequencies[k]) || b.frequencies[k] < 0) fail("frequency not finite and >= 0");
      if (!seen.insert(letter).second) fail("letter repeated");
      if (letters.size() < SCORE_LAMBDA_MAX_ALPHABET) letters.insert(letters.begin(), b.letters[k]);
    }
    check_fit(b, letters);
    letters.back() = " ";  // no letter of a table holds a blank
    score_lambda_frequencies f;
    score_lambda_frequencies_init(&f);
    if (score_lambda_background_fit(&b, letters.data(), static_cast<int>(letters.size()), &f) !=
        SCORE_LAMBDA_READ_DOES_NOT_FIT)
      fail("a missing letter not refused");
    score_lambda_background_free(&b);
  }
  if (b.letters != nullptr || b.n != 0) fail("free left the result filled");

  // A name from the first bytes: a named background, or a file that is
  // (almost certainly) not there.
  const std::string given(text.substr(0, std::min<std::size_t>(size, 12)).data(),
                          std::min<std::size_t>(size, 12));
  score_lambda_background named;
  score_lambda_background_init(&named);
  if (score_lambda_read_background(given.c_str(), &named) == SCORE_LAMBDA_READ_OK &&
      named.kind != SCORE_LAMBDA_BACKGROUND_IMPLIED)
    check_fit(named, {"A", "R", "N", "D", "C", "Q", "E", "G", "H", "I", "L", "K", "M", "F", "P",
                      "S", "T", "W", "Y", "V"});
  score_lambda_background_free(&named);
  return 0;
}
