// Backgrounds for --background: the letter frequencies under which the
// statistics of a matrix (lambda, K, H) are computed.
//
// A background is `uniform` (1/n for each of the n letters), `implied` (the
// p and q that come with the matrix's own lambda), a built-in table
// (`robinson`), or a file of "letter frequency" lines: a field that begins
// with '#' starts a comment running to the end of the line, lines left
// blank are skipped, and every other line is one letter name and one
// finite, non-negative decimal number. A table is matched to a matrix's
// letters by name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace score_lambda_cli {

// Most letters a background table may name.
inline constexpr int kMaxBackgroundLetters = 256;

struct BackgroundEntry {
  std::string letter;
  double frequency = 0;
};

// What was wrong with a background file, and the 1-based line at fault (0
// when no single line is).
struct BackgroundError {
  int line = 0;
  std::string what;
};

// Either the table or the error that stopped reading it.
struct BackgroundParse {
  std::optional<std::vector<BackgroundEntry>> entries;
  BackgroundError error;
};

// Reads a table of "letter frequency" lines from `text`. A line with other
// than two fields, a frequency that is not a finite non-negative number, a
// letter named twice, more than kMaxBackgroundLetters letters or none is an
// error.
BackgroundParse parse_background_text(std::string_view text);

enum class BackgroundKind { uniform, implied, table };

// A background as --background names it.
struct Background {
  BackgroundKind kind = BackgroundKind::uniform;
  std::string name;                     // as given: "robinson", "uniform", a path
  std::vector<BackgroundEntry> entries; // kind table
};

// Reads a file for choose_background: text, or nullopt with *error.
using ReadText = std::optional<std::string> (*)(const std::string &path, std::string *error);

// The background that `given` names: uniform, implied, a built-in table
// (letter case ignored), else the file `given` read through `read`. On
// failure nullopt, with *error naming the file and line.
std::optional<Background> choose_background(const std::string &given, ReadText read,
                                            std::string *error);

// Frequencies of the letters `letters` from `table`, in that order; nullopt
// with *error naming the first letter the table lacks.
std::optional<std::vector<double>> table_frequencies(const std::vector<BackgroundEntry> &table,
                                                     const std::vector<std::string> &letters,
                                                     std::string *error);

// Names of the built-in tables, for messages and help.
std::string builtin_background_names();

}  // namespace score_lambda_cli
