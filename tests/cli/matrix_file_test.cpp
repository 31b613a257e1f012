// The letters of a matrix chosen for a solve, as tables of inputs with the
// matrix or the error each must give. (Reading the file is the library's:
// tests/readers.)
#include "matrix_file.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "score_lambda/score_lambda.h"

namespace {

using score_lambda_cli::join_labels;
using score_lambda_cli::LetterChoice;
using score_lambda_cli::MatrixParse;
using score_lambda_cli::ScoreMatrix;
using score_lambda_cli::select_letters;

// A matrix over `labels` whose score at (i, j) is 100 i + j, so that every
// entry tells where it came from.
ScoreMatrix numbered(const std::vector<std::string> &labels) {
  // Needs a square layout: n is the label count, and select_letters gets n * n scores to go with
  // it.
  ScoreMatrix m;
  m.n = static_cast<int>(labels.size());
  m.letters = labels;
  // Row by row, so entry (i, j) sits at i * n + j. The score names its source without ambiguity
  // while there are at most 100 labels: 203 can only be row 2, column 3.
  for (int i = 0; i < m.n; i++)
    for (int j = 0; j < m.n; j++) m.scores.push_back(100 * i + j);
  return m;
}

// The same over single letters.
ScoreMatrix numbered(const std::string &letters) {
  // One label per character, so a multi-letter label such as a codon has to go through the vector
  // overload.
  std::vector<std::string> labels;
  for (char c : letters) labels.emplace_back(1, c);
  return numbered(labels);
}

// Labels longer than one letter: the expected strings below separate these with commas, while
// single letters run together.
const std::vector<std::string> kCodons = {"AAA", "AAC", "AAG", "AAT"};

struct SelectCase {
  const char *label;
  ScoreMatrix matrix;
  LetterChoice choice;
  // Left empty unless choice is LetterChoice::given.
  std::string given;
  std::string letters;         // letters of the selection, as join_labels writes them
  std::vector<double> corner;  // its first row, up to 4 entries
};

TEST(SelectLetters, PicksLettersInTheirOrder) {
  // 24 letters, counted from 0: '*' is 0 and A is 23, so standard order has to be picked from back
  // to front.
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
    // Fatal, because the lines below dereference the matrix.
    ASSERT_TRUE(p.matrix) << c.label << ": " << p.error.what;
    // Letters come back in the matrix's spelling, not the request's: "tgca" gives "TGCA", and "
    // aat, AAA " gives "AAT,AAA" with its blanks dropped.
    EXPECT_EQ(join_labels(p.matrix->letters), c.letters) << c.label;
    const std::size_t n = p.matrix->letters.size();
    // Also fatal: the range copied next would run past the end if scores were missing.
    ASSERT_EQ(p.matrix->scores.size(), n * n) << c.label;
    // Stays within row 0 as long as a case lists no more than n values. For "TA" out of ACGT, T is
    // row 3, so the row reads 303 (T, T) and 300 (T, A).
    std::vector<double> corner(p.matrix->scores.begin(),
                               p.matrix->scores.begin() + c.corner.size());
    EXPECT_EQ(corner, c.corner) << c.label;
  }
}

TEST(SelectLetters, RejectsLettersTheMatrixCannotGive) {
  ScoreMatrix plain = numbered("AB");
  // Only the labels go; n stays 2 and the four scores remain, as for a matrix of bare numbers.
  plain.letters.clear();
  const struct {
    const char *label;
    ScoreMatrix matrix;
    // Repeats are judged after matching: "aaa" and "AAA" both reach the label AAA. "ab" equals
    // neither "Ab" nor "aB" exactly and fits both when case is ignored, hence the ambiguity error.
    std::string given;
    // The whole message, compared exactly, so rewording an error means editing this table.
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
    // The matrix is built in memory and the fault lies in the request, so the error points to no
    // line of a file.
    EXPECT_EQ(p.error.line, 0) << c.label;
    EXPECT_EQ(p.error.what, c.what) << c.label;
  }
}

}  // namespace
