// The tool's background tables: reading "letter frequency" files, choosing
// a background by name or file, and matching a table to a matrix's letters.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "background.hpp"

namespace {

using score_lambda_cli::Background;
using score_lambda_cli::BackgroundKind;
using score_lambda_cli::BackgroundParse;
using score_lambda_cli::parse_background_text;

TEST(BackgroundFile, ReadsLettersAndFrequencies) {
  // One text covers the tolerated layouts: a CRLF ending, a tab, leading and trailing blanks, a
  // comment after the data, an exponent, a bare decimal point and a last line without a newline.
  BackgroundParse parsed = parse_background_text(
      "# nucleotides\n"
      "\n"
      "A 0.3\r\n"
      "  C\t0.2   \n"
      "   # a comment after blanks\n"
      "G 2e-1   # Gly\n"
      "T .3");
  ASSERT_TRUE(parsed.entries) << parsed.error.what;
  // Frequencies are compared exactly, so the parser must yield the same double as the literal;
  // "2e-1" has to equal 0.2 to the last bit. The four values sum to 1, so this case does not show
  // what happens to other sums.
  const std::vector<std::pair<std::string, double>> expected = {
      {"A", 0.3}, {"C", 0.2}, {"G", 0.2}, {"T", 0.3}};
  ASSERT_EQ(parsed.entries->size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); k++) {
    EXPECT_EQ((*parsed.entries)[k].letter, expected[k].first);
    EXPECT_EQ((*parsed.entries)[k].frequency, expected[k].second);
  }
}

TEST(BackgroundFile, RefusesMalformedLinesNamingTheLine) {
  std::string many;
  // The bound is inclusive, which gives one letter more than the limit. The names L0, L1 and so on
  // are all distinct, so the repeated-letter check cannot fire first, and the error falls on the
  // line just past the limit.
  for (int k = 0; k <= score_lambda_cli::kMaxBackgroundLetters; k++)
    many += "L" + std::to_string(k) + " 0.001\n";
  struct Case {
    const char *label;
    std::string text;
    // Lines count from 1, with 0 for a text that has no data line to blame.
    int line;
    // Matched as a substring of the message, so a case may give only its telling part.
    const char *what;
  };
  const Case cases[] = {
      {"empty", "", 0, "no \"letter frequency\" lines"},
      {"comments only", "# A 0.5\n\n", 0, "no \"letter frequency\" lines"},
      {"one field", "A 0.5\nC\n", 2, "expected a letter and its frequency, found 1 fields"},
      {"three fields", "A 0.5 0.1\n", 1, "expected a letter and its frequency, found 3 fields"},
      {"not a number", "A half\n", 1, "frequency of A is not a finite number: half"},
      {"number with junk", "A 0.5x\n", 1, "not a finite number: 0.5x"},
      {"infinite", "A inf\n", 1, "not a finite number: inf"},
      {"nan", "A nan\n", 1, "not a finite number: nan"},
      {"hexadecimal", "A 0x1p-1\n", 1, "not a finite number: 0x1p-1"},
      {"overflow", "A 1e999\n", 1, "not a finite number: 1e999"},
      {"negative", "A 0.5\nC -0.1\n", 2, "frequency of C is negative: -0.1"},
      {"repeated letter", "A 0.5\nC 0.2\nA 0.3\n", 3, "second frequency for letter A"},
      {"too many letters", many, score_lambda_cli::kMaxBackgroundLetters + 1, "more than 256 letters"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    BackgroundParse parsed = parse_background_text(c.text);
    ASSERT_FALSE(parsed.entries);
    EXPECT_EQ(parsed.error.line, c.line);
    EXPECT_NE(parsed.error.what.find(c.what), std::string::npos) << parsed.error.what;
  }
}

// A stand-in for the tool's file reader: one file, "freqs.txt".
std::optional<std::string> read_one_file(const std::string &path, std::string *error) {
  if (path == "freqs.txt") return std::string("A 0.5\nB 0.5\n");
  // This text can be read but not parsed: its second line lacks a frequency. It separates a parse
  // failure from a failed read.
  if (path == "broken.txt") return std::string("A 0.5\nB\n");
  *error = "cannot open: No such file or directory";
  return std::nullopt;
}

TEST(BackgroundChoice, NamesComeBeforeFiles) {
  struct Case {
    const char *given;
    BackgroundKind kind;
    const char *name;
    std::size_t entries;
  };
  // The reader knows none of the first three names, so they must resolve without a file. Case is
  // ignored, but the reported name differs: "Implied" keeps the spelling given, while "ROBINSON"
  // becomes "robinson". Only tables carry entries.
  const Case cases[] = {
      {"uniform", BackgroundKind::uniform, "uniform", 0},
      {"Implied", BackgroundKind::implied, "Implied", 0},
      {"ROBINSON", BackgroundKind::table, "robinson", 20},
      {"freqs.txt", BackgroundKind::table, "freqs.txt", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.given);
    std::string error;
    std::optional<Background> b = score_lambda_cli::choose_background(c.given, read_one_file, &error);
    ASSERT_TRUE(b) << error;
    EXPECT_EQ(b->kind, c.kind);
    EXPECT_EQ(b->name, c.name);
    EXPECT_EQ(b->entries.size(), c.entries);
  }
}

TEST(BackgroundChoice, FailuresNameTheFileAndLine) {
  struct Case {
    const char *given;
    const char *error;
  };
  // These messages are compared whole. A failed read adds the list of accepted names, so a new
  // built-in table changes the first string; a parse failure gives file and line instead.
  const Case cases[] = {
      {"missing.txt", "missing.txt: cannot open: No such file or directory (not a file, nor "
                      "uniform, implied or one of: robinson)"},
      {"broken.txt", "broken.txt:2: expected a letter and its frequency, found 1 fields"},
  };
  for (const Case &c : cases) {
    std::string error;
    EXPECT_FALSE(score_lambda_cli::choose_background(c.given, read_one_file, &error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(BackgroundChoice, TablesAreMatchedByLetterName) {
  const std::vector<score_lambda_cli::BackgroundEntry> table = {{"A", 0.1}, {"C", 0.2}, {"G", 0.7}};
  std::string error;
  auto f = score_lambda_cli::table_frequencies(table, {"G", "A", "C"}, &error);
  ASSERT_TRUE(f) << error;
  // The result follows the order of the requested letters, not the table's: G, A, C gives 0.7,
  // 0.1, 0.2.
  EXPECT_EQ(*f, (std::vector<double>{0.7, 0.1, 0.2}));
  // T has no entry, so the whole match fails even though A and C have theirs.
  EXPECT_FALSE(score_lambda_cli::table_frequencies(table, {"A", "T", "C"}, &error));
  EXPECT_EQ(error, "no frequency for letter T");
}

}  // namespace
