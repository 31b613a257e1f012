// Fuzz target: the tool's background-file reader. Any text must end in a
// table of distinct letters with finite, non-negative frequencies, or in an
// error naming a line of the text; matching the table to letters must give
// one frequency per letter or name a missing one.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "background.hpp"
#include "line_count.hpp"

namespace {

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "fuzz_background: %s\n", what);
  std::abort();
}

std::optional<std::string> no_file(const std::string &, std::string *error) {
  *error = "no files here";
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);
  int lines = fuzzing::line_count(text);
  score_lambda_cli::BackgroundParse parsed = score_lambda_cli::parse_background_text(text);
  if (!parsed.entries) {
    if (parsed.error.what.empty()) fail("error without a reason");
    if (parsed.error.line < 0 || parsed.error.line > lines) fail("error names no line of the text");
    return 0;
  }
  const std::vector<score_lambda_cli::BackgroundEntry> &table = *parsed.entries;
  if (table.empty() || static_cast<int>(table.size()) > score_lambda_cli::kMaxBackgroundLetters)
    fail("table size out of range");
  std::set<std::string> seen;
  std::vector<std::string> letters;
  for (const score_lambda_cli::BackgroundEntry &e : table) {
    if (e.letter.empty() || e.letter[0] == '#') fail("letter empty or a comment");
    if (e.letter.find_first_of(" \t\r\n") != std::string::npos) fail("letter holds a blank");
    if (!std::isfinite(e.frequency) || e.frequency < 0) fail("frequency not finite and >= 0");
    if (!seen.insert(e.letter).second) fail("letter repeated");
    letters.insert(letters.begin(), e.letter);
  }
  std::string error;
  std::optional<std::vector<double>> f = score_lambda_cli::table_frequencies(table, letters, &error);
  if (!f || f->size() != letters.size()) fail("the table's own letters not matched");
  letters.push_back(" ");  // no letter of a table holds a blank
  if (score_lambda_cli::table_frequencies(table, letters, &error) || error.empty())
    fail("a missing letter not reported");
  std::string given(text.substr(0, 16));
  std::optional<score_lambda_cli::Background> chosen =
      score_lambda_cli::choose_background(given, no_file, &error);
  if (!chosen && error.empty()) fail("choice failed without a reason");
  return 0;
}
