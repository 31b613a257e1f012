// The matrix-file reader and the letter selection, as tables of inputs with
// the matrix or the error each must give.
#include "matrix_file.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "score_lambda/score_lambda.h"

namespace {

using score_lambda_cli::join_labels;
using score_lambda_cli::LetterChoice;
using score_lambda_cli::MatrixParse;
using score_lambda_cli::parse_matrix_text;
using score_lambda_cli::ScoreMatrix;
using score_lambda_cli::select_letters;

struct GoodCase {
  const char *label;
  std::string text;
  std::string letters;  // as join_labels writes them
  std::vector<double> scores;
};

TEST(MatrixFile, ReadsBothLayouts) {
  const GoodCase cases[] = {
      {"labelled, comments, blank lines, CRLF, tabs",
       "# made by hand\r\n\r\n   A\tR  *\r\n  # indented comment\r\nA  4 -1 -4\r\n"
       "R -1  5 -4\r\n\r\n*  -4 -4  1   \r\n",
       "AR*", {4, -1, -4, -1, 5, -4, -4, -4, 1}},
      {"labelled, one letter, no final newline", "A\nA 3", "A", {3}},
      {"labelled, decimals and exponents", "  x y\nx +0.5 -1e-1\ny .25 2.\n", "xy",
       {0.5, -0.1, 0.25, 2}},
      {"codon labels", "# codons\n     AAA   AAC\nAAA  11.6  -2.7\nAAC  -2.7  13.0\n", "AAA,AAC",
       {11.6, -2.7, -2.7, 13.0}},
      {"labels of mixed lengths", "  A  BB\nA 1 -1\nBB -1 1\n", "A,BB", {1, -1, -1, 1}},
      {"plain, signs and exponents", "# numbers only\n+1 -2.5\n1e-1 .5\n", "", {1, -2.5, 0.1, 0.5}},
      {"plain, 1 x 1", "7\n", "", {7}},
  };
  for (const GoodCase &c : cases) {
    MatrixParse p = parse_matrix_text(c.text);
    ASSERT_TRUE(p.matrix) << c.label << ": " << p.error.what;
    EXPECT_EQ(join_labels(p.matrix->letters), c.letters) << c.label;
    EXPECT_EQ(p.matrix->n * p.matrix->n, static_cast<int>(c.scores.size())) << c.label;
    EXPECT_EQ(p.matrix->scores, c.scores) << c.label;
  }
}

struct BadCase {
  const char *label;
  std::string text;
  int line;
  std::string what;
};

std::string letters_header(int count) {
  std::string header;
  for (int k = 0; k < count; k++) header += std::string(1, static_cast<char>('A' + k % 26)) + " ";
  return header;  // letters repeat after Z; the count is checked first
}

std::string numbers_row(int count) {
  std::string row;
  for (int k = 0; k < count; k++) row += "1 ";
  return row;
}

TEST(MatrixFile, RejectsMalformedInputWithLineAndReason) {
  const int too_many = SCORE_LAMBDA_MAX_ALPHABET + 1;
  const BadCase cases[] = {
      {"empty", "", 0, "no matrix: only comments and blank lines"},
      {"comments only", "# a\n   \n#b\n", 0, "no matrix: only comments and blank lines"},
      {"non-number", "# c\n   A  R\nA  1 -1\nR -1 x2\n", 4,
       "score 'x2' in row 'R', column 'R' is not a finite number"},
      {"number with trailing junk", " A\nA 1.5.2\n", 2,
       "score '1.5.2' in row 'A', column 'A' is not a finite number"},
      {"infinity", " A R\nA 1 -1\nR -1 inf\n", 3,
       "score 'inf' in row 'R', column 'R' is not a finite number"},
      {"nan", " A R\nA nan -1\nR -1 1\n", 2,
       "score 'nan' in row 'A', column 'A' is not a finite number"},
      {"beyond double", " A R\nA 1 -1\nR -1 1e999\n", 3,
       "score '1e999' in row 'R', column 'R' is not a finite number"},
      {"ragged, short row", "   A  R\nA  1 -1\nR -1\n", 3, "row 'R' has 1 score; the header has 2 letters"},
      {"ragged, long row", "   A  R\nA  1 -1 0\nR -1 1\n", 2,
       "row 'A' has 3 scores; the header has 2 letters"},
      {"row letter not the header's", "   A  R\nA  1 -1\nN -1 1\n", 3,
       "row 2 begins with 'N', but letter 2 of the header is 'R'"},
      {"row without its letter", "   A  R\n1 -1\n-1 1\n", 2,
       "row 1 begins with '1', but letter 1 of the header is 'A'"},
      {"fewer rows than letters", "   A  R  N\nA  1 -1 0\nR -1 1 0\n", 1,
       "the header has 3 letters but there are 2 rows; the matrix is not square"},
      {"header only", "A R\n", 1, "the header has 2 letters but there are 0 rows; the matrix is not square"},
      {"more rows than letters", "   A  R\nA  1 -1\nR -1 1\nN 0 0\n", 4,
       "row 3 ('N') is beyond the 2 letters of the header; the matrix is not square"},
      {"codon row not the header's", "  AAA AAC\nAAA 1 -1\nAAG -1 1\n", 3,
       "row 2 begins with 'AAG', but letter 2 of the header is 'AAC'"},
      {"header entry a number", "A 5 C\n", 1, "header entry '5' is a number, not a letter"},
      {"header entry '#'", "A # C\n", 1, "header entry '#' cannot be a letter; its row would be a comment"},
      {"header entry beginning with '#'", "A #C\n", 1,
       "header entry '#C' cannot be a letter; its row would be a comment"},
      {"repeated codon label", "AAA AAC AAA\n", 1, "letter 'AAA' appears twice in the header"},
      {"repeated header letter", "   A  R  A\n", 1, "letter 'A' appears twice in the header"},
      {"header too large", letters_header(too_many) + "\n", 1,
       "the header has " + std::to_string(too_many) + " letters; at most " +
           std::to_string(SCORE_LAMBDA_MAX_ALPHABET) + " letters are supported"},
      {"plain row too long", numbers_row(too_many) + "\n", 1,
       "row 1 has " + std::to_string(too_many) + " numbers; at most " +
           std::to_string(SCORE_LAMBDA_MAX_ALPHABET) + " letters are supported"},
      {"plain non-number", "1 -1\n-1 y\n", 2, "'y' in row 2, column 2 is not a finite number"},
      {"plain ragged", "1 -1 0\n-1 1\n0 0 1\n", 2, "row 2 has 2 numbers; row 1 has 3"},
      {"plain fewer rows", "1 -1 0\n-1 1 0\n", 1,
       "each row has 3 numbers but there are 2 rows; the matrix is not square"},
      {"plain more rows", "1 -1\n-1 1\n\n0 0\n", 4,
       "row 3 is beyond the 2 numbers of each row; the matrix is not square"},
      {"control bytes are shown escaped", std::string(" A\n\x01\xff\0 1\n", 9), 2,
       "row 1 begins with '\\x01\\xff\\x00', but letter 1 of the header is 'A'"},
      {"long tokens are cut", " A\nA 12345678901234567890123456789x\n", 2,
       "score '123456789012345678901234...' in row 'A', column 'A' is not a finite number"},
  };
  for (const BadCase &c : cases) {
    MatrixParse p = parse_matrix_text(c.text);
    EXPECT_FALSE(p.matrix) << c.label;
    EXPECT_EQ(p.error.line, c.line) << c.label;
    EXPECT_EQ(p.error.what, c.what) << c.label;
  }
}

TEST(MatrixFile, AnyPrefixOrCorruptionEndsInMatrixOrError) {
  // Every prefix of a 24-letter file, and the file with each byte in turn
  // replaced, must come back as a consistent matrix or as an error.
  std::string text = "# all letters\n   ";
  const std::string letters = "ARNDCQEGHILKMFPSTWYVBZX*";
  for (char c : letters) text += std::string(" ") + c;
  text += "\n";
  for (std::size_t i = 0; i < letters.size(); i++) {
    text += letters[i];
    for (std::size_t j = 0; j < letters.size(); j++) text += i == j ? " 5" : " -1";
    text += "\n";
  }
  auto consistent = [](const MatrixParse &p) {
    if (!p.matrix) return !p.error.what.empty();
    const ScoreMatrix &m = *p.matrix;
    return m.n >= 1 && m.scores.size() == static_cast<std::size_t>(m.n) * m.n &&
           (m.letters.empty() || m.letters.size() == static_cast<std::size_t>(m.n));
  };
  for (std::size_t len = 0; len <= text.size(); len++)
    ASSERT_TRUE(consistent(parse_matrix_text(std::string_view(text).substr(0, len)))) << len;
  for (std::size_t i = 0; i < text.size(); i++)
    for (char replacement : {'\0', '\n', ' ', '#', '-', 'x'}) {
      std::string corrupt = text;
      corrupt[i] = replacement;
      ASSERT_TRUE(consistent(parse_matrix_text(corrupt))) << i << " " << int(replacement);
    }
}

// A matrix over `labels` whose score at (i, j) is 100 i + j, so that every
// entry tells where it came from.
ScoreMatrix numbered(const std::vector<std::string> &labels) {
  ScoreMatrix m;
  m.n = static_cast<int>(labels.size());
  m.letters = labels;
  for (int i = 0; i < m.n; i++)
    for (int j = 0; j < m.n; j++) m.scores.push_back(100 * i + j);
  return m;
}

// The same over single letters.
ScoreMatrix numbered(const std::string &letters) {
  std::vector<std::string> labels;
  for (char c : letters) labels.emplace_back(1, c);
  return numbered(labels);
}

const std::vector<std::string> kCodons = {"AAA", "AAC", "AAG", "AAT"};

struct SelectCase {
  const char *label;
  ScoreMatrix matrix;
  LetterChoice choice;
  std::string given;
  std::string letters;         // letters of the selection, as join_labels writes them
  std::vector<double> corner;  // its first row, up to 4 entries
};

TEST(SelectLetters, PicksLettersInTheirOrder) {
  const std::string reversed = "*XZBVYWTSPFMKLIHGEQCDNRA";  // 20 amino acids and extras, reversed
  const SelectCase cases[] = {
      // A is letter 23 of the file, R 22, N 21, D 20: row A is 2300, 2323, 2322, ...
      {"default takes the 20 amino acids in standard order", numbered(reversed),
       LetterChoice::preferred, "", "ARNDCQEGHILKMFPSTWYV", {2323, 2322, 2321, 2320}},
      {"default takes A C G T from a nucleotide file", numbered("ATGCSWRYKMBVHDNU"),
       LetterChoice::preferred, "", "ACGT", {0, 3, 2, 1}},
      {"default takes A C G U from an RNA file", numbered("NUGCA"), LetterChoice::preferred, "",
       "ACGU", {404, 403, 402, 401}},
      {"default keeps the letters of any other file", numbered("ACGX"), LetterChoice::preferred, "",
       "ACGX", {0, 1, 2, 3}},
      {"default keeps codons", numbered(kCodons), LetterChoice::preferred, "",
       "AAA,AAC,AAG,AAT", {0, 1, 2, 3}},
      {"all keeps the file's order", numbered(reversed), LetterChoice::all, "", reversed,
       {0, 1, 2, 3}},
      {"given picks and reorders", numbered("ACGT"), LetterChoice::given, "TA", "TA", {303, 300}},
      {"given ignores letter case", numbered("ACGT"), LetterChoice::given, "tgca", "TGCA",
       {303, 302, 301, 300}},
      {"an exact match wins over a case-blind one", numbered("aA"), LetterChoice::given, "A", "A",
       {101}},
      {"given as a comma-separated list of labels", numbered(kCodons), LetterChoice::given,
       " aat, AAA ", "AAT,AAA", {303, 300}},
  };
  for (const SelectCase &c : cases) {
    MatrixParse p = select_letters(c.matrix, c.choice, c.given);
    ASSERT_TRUE(p.matrix) << c.label << ": " << p.error.what;
    EXPECT_EQ(join_labels(p.matrix->letters), c.letters) << c.label;
    const std::size_t n = p.matrix->letters.size();
    ASSERT_EQ(p.matrix->scores.size(), n * n) << c.label;
    std::vector<double> corner(p.matrix->scores.begin(),
                               p.matrix->scores.begin() + c.corner.size());
    EXPECT_EQ(corner, c.corner) << c.label;
  }
}

TEST(SelectLetters, RejectsLettersTheMatrixCannotGive) {
  ScoreMatrix plain = numbered("AB");
  plain.letters.clear();
  const struct {
    const char *label;
    ScoreMatrix matrix;
    std::string given;
    std::string what;
  } cases[] = {
      {"letter not in the file", numbered("ACGT"), "ACGU",
       "letter 'U' asked for with --letters is not in the matrix (its letters: ACGT)"},
      {"letter given twice", numbered("ACGT"), "ACA", "letter 'A' is given twice in --letters"},
      {"nothing given", numbered("ACGT"), "", "--letters is empty"},
      {"an empty label in a list", numbered(kCodons), "AAA,,AAC",
       "label 2 of --letters is empty"},
      {"a codon not in the file", numbered(kCodons), "AAA,AAU",
       "letter 'AAU' asked for with --letters is not in the matrix (its letters: "
       "AAA,AAC,AAG,AAT)"},
      {"the same codon twice, in two cases", numbered(kCodons), "aaa,AAA",
       "letter 'AAA' is given twice in --letters"},
      {"a case-blind match that is not unique", numbered(std::vector<std::string>{"Ab", "aB", "C"}),
       "ab,C",
       "letter 'ab' asked for with --letters matches several letters of the matrix that differ "
       "only in case; give it exactly"},
      {"matrix without letters", plain, "A",
       "--letters needs a header of letters; this matrix has numbers only"},
  };
  for (const auto &c : cases) {
    MatrixParse p = select_letters(c.matrix, LetterChoice::given, c.given);
    EXPECT_FALSE(p.matrix) << c.label;
    EXPECT_EQ(p.error.line, 0) << c.label;
    EXPECT_EQ(p.error.what, c.what) << c.label;
  }
}

}  // namespace
