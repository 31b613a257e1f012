// The library's readers through their C entries: the fixture table, the
// format's corners in memory, and the life of the results (sizes, release).
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixture_table.hpp"
#include "score_lambda/score_lambda.h"

namespace {

using readers_test::FixtureCase;
using readers_test::fixture_path;
using readers_test::words;

// A score as the table writes it: a decimal number or -inf.
double score_of(const std::string &text) {
  // The fixture test compares matrix scores with ==, so this must give the very double the reader
  // gives for the same decimal text.
  return text == "-inf" ? -HUGE_VAL : std::strtod(text.c_str(), nullptr);
}

// A matrix read by the library, released at the end of the scope.
struct Matrix {
  score_lambda_matrix m;
  // Initialising first lets the destructor run on a defined struct, even when a test stops before
  // it has read anything.
  Matrix() { score_lambda_matrix_init(&m); }
  ~Matrix() { score_lambda_matrix_free(&m); }
  std::vector<std::string> letters() const {
    std::vector<std::string> out;
    // A matrix of bare numbers has a null letters array while n is still positive, so the null
    // test must come before the indexing. Such a matrix gives an empty list here.
    for (int k = 0; m.letters != nullptr && k < m.n; k++) out.push_back(m.letters[k]);
    return out;
  }
  std::vector<std::string> left_out() const {
    std::vector<std::string> out;
    for (int k = 0; k < m.n_left_out; k++) out.push_back(m.left_out_letters[k]);
    return out;
  }
};

// The same scope guard for a background: initialised on entry and released on every way out,
// including the early return of a failed ASSERT.
struct Background {
  score_lambda_background b;
  Background() { score_lambda_background_init(&b); }
  ~Background() { score_lambda_background_free(&b); }
};

// The frequencies of `b` for the letters `names`.
score_lambda_frequencies fit(const score_lambda_background &b, const std::vector<std::string> &names) {
  // These pointers borrow the text of names, which therefore has to stay alive and unchanged until
  // the fit below has returned.
  std::vector<const char *> letters;
  for (const std::string &name : names) letters.push_back(name.c_str());
  score_lambda_frequencies f;
  score_lambda_frequencies_init(&f);
  // The returned status is dropped because the struct carries it too; callers check f.status
  // before they use the frequencies.
  score_lambda_background_fit(&b, letters.data(), static_cast<int>(letters.size()), &f);
  return f;
}

// Runs every row of the table through the reader for its kind. What c.fields holds depends on kind
// and outcome: letters, scores and left-out rows for a good matrix, line and message for a read
// error, the message alone for a fit error, frequencies and message for a good fit. A failed
// ASSERT ends the whole loop, so later rows then go unchecked.
TEST(Readers, FixtureTable) {
  const std::vector<FixtureCase> cases = readers_test::fixture_cases();
  // Without this floor, a table that can't be opened would give an empty list and the loop would
  // pass without testing anything.
  ASSERT_GT(cases.size(), 20u);
  for (const FixtureCase &c : cases) {
    SCOPED_TRACE(c.kind + " " + c.file);
    if (c.kind == "matrix") {
      Matrix m;
      score_lambda_read_matrix_file(fixture_path(c.file).c_str(), &m.m);
      if (c.outcome == "ok") {
        ASSERT_EQ(m.m.status, SCORE_LAMBDA_READ_OK) << m.m.message;
        std::vector<std::string> letters = words(c.fields[0]);
        // A lone "-" in this cell stands for a matrix without letter names, for which letters() is
        // empty.
        if (c.fields[0] == "-") letters.clear();
        EXPECT_EQ(m.letters(), letters);
        std::vector<double> scores;
        for (const std::string &s : words(c.fields[1])) scores.push_back(score_of(s));
        // Must stay an ASSERT ahead of the next comparison, which reads scores.size() doubles from
        // the library's array: with n = 2 the table has to list 4 scores, or that read could run
        // past the end. The cast makes the product a size_t.
        ASSERT_EQ(scores.size(), static_cast<std::size_t>(m.m.n) * m.m.n);
        EXPECT_EQ(std::vector<double>(m.m.scores, m.m.scores + scores.size()), scores);
        EXPECT_EQ(m.left_out(), c.fields[2] == "-" ? std::vector<std::string>() : words(c.fields[2]));
        // A successful read may still carry a message: it has one exactly when rows were left out.
        EXPECT_EQ(std::string(m.m.message).empty(), c.fields[2] == "-") << m.m.message;
      } else {
        EXPECT_EQ(m.m.status, SCORE_LAMBDA_READ_BAD_TEXT);
        EXPECT_EQ(m.m.line, std::stoi(c.fields[0]));
        EXPECT_EQ(std::string(m.m.message), c.fields[1]);
        // A rejected text must hand back no arrays, so a caller can't take a half-read matrix for
        // a result.
        EXPECT_EQ(m.m.letters, nullptr);
        EXPECT_EQ(m.m.scores, nullptr);
      }
      continue;
    }
    Background b;
    const std::string path = fixture_path(c.file);
    // A dot in the cell tells a fixture file from a named background. "robinson" would go to the
    // library as it stands, while a name with an extension gets the fixture directory put in
    // front.
    const bool named = c.file.find('.') == std::string::npos;
    score_lambda_read_background(named ? c.file.c_str() : path.c_str(), &b.b);
    if (c.outcome == "read-error") {
      EXPECT_EQ(b.b.status, SCORE_LAMBDA_READ_BAD_TEXT);
      EXPECT_EQ(b.b.line, std::stoi(c.fields[0]));
      EXPECT_EQ(std::string(b.b.message), c.fields[1]);
      continue;
    }
    ASSERT_EQ(b.b.status, SCORE_LAMBDA_READ_OK) << b.b.message;
    score_lambda_frequencies f = fit(b.b, words(c.letters));
    if (c.outcome == "fit-error") {
      EXPECT_EQ(f.status, SCORE_LAMBDA_READ_DOES_NOT_FIT);
      EXPECT_EQ(std::string(f.message), c.fields[0]);
      continue;
    }
    ASSERT_EQ(f.status, SCORE_LAMBDA_READ_OK) << f.message;
    std::vector<std::string> want = words(c.fields[0]);
    ASSERT_EQ(static_cast<std::size_t>(f.n), want.size());
    // Fitted frequencies get a tiny tolerance, unlike matrix scores, which have to match exactly.
    for (int i = 0; i < f.n; i++) EXPECT_NEAR(f.frequencies[i], score_of(want[i]), 1e-15) << i;
    EXPECT_EQ(std::string(f.message), c.fields[1] == "-" ? "" : c.fields[1]);
  }
}

struct TextCase {
  const char *label;
  std::string text;
  int line;             // 0 for a matrix read
  std::string message;  // what the library says (on success: "" or the left-out rows)
};

// Makes distinct labels, so that the size limit is met and not the check for repeats: a count of 2
// gives "L0 L1 ".
std::string letters_header(int count) {
  std::string header;
  for (int k = 0; k < count; k++) header += "L" + std::to_string(k) + " ";
  return header;
}

// Starts with a number, so the text is read as a matrix without a header: a count of 3 gives "1 1
// 1 ".
std::string numbers_row(int count) {
  std::string row;
  for (int k = 0; k < count; k++) row += "1 ";
  return row;
}

// Pins the exact wording and line number of each complaint, so a change to a message in the
// library has to be made here too.
TEST(Readers, MatrixTextCornersInMemory) {
  // One more than the limit, the smallest size that must be refused, both as a header and as a
  // plain row.
  const int too_many = SCORE_LAMBDA_MAX_ALPHABET + 1;
  const TextCase cases[] = {
      {"one letter, no final newline", "A\nA 3", 0, ""},
      {"a comment after the fields", "A C  # two letters\nA 1 -1 # row A\nC -1 1\n", 0, ""},
      {"blank and comma separators mixed", "A, C\nA ,1, -1\nC -1 , 1\n", 0, ""},
      {"a row of numbers only under a header", "   A  R\n1 -1\n-1 1\n", 2,
       "row 1 begins with the number '1', not a letter; each row begins with its letter"},
      {"header only", "A R\n", 1,
       "the header has 2 letters but there are rows for only 0 (none for 'A'); the matrix is not "
       "square"},
      {"a row left out, named", "   A  R\nA  1 -1\nR -1 1\nN 0 0\n", 0,
       "row not in the header, left out: N"},
      {"a left-out row given twice", "   A\nA 1\nN 0\nN 0\n", 4, "second row for letter 'N'"},
      {"a left-out row of other width", "   A  R\nA  1 -1\nR -1 1\nN 0\n", 4,
       "row 'N' has 1 score; the header has 2 letters"},
      {"a left-out row must hold numbers", "   A\nA 1\nN x\n", 3,
       "score 'x' in row 'N', column 'A' is not a number"},
      {"header entry a number", "A 5 C\n", 1, "header entry '5' is a number, not a letter"},
      {"header too large", letters_header(too_many) + "\n", 1,
       "the header has " + std::to_string(too_many) + " letters; at most " +
           std::to_string(SCORE_LAMBDA_MAX_ALPHABET) + " letters are supported"},
      {"plain row too long", numbers_row(too_many) + "\n", 1,
       "row 1 has " + std::to_string(too_many) + " numbers; at most " +
           std::to_string(SCORE_LAMBDA_MAX_ALPHABET) + " letters are supported"},
      {"plain non-number", "1 -1\n-1 y\n", 2, "'y' in row 2, column 2 is not a number"},
      {"plain ragged", "1 -1 0\n-1 1\n0 0 1\n", 2, "row 2 has 2 numbers; row 1 has 3"},
      {"plain more rows", "1 -1\n-1 1\n\n0 0\n", 4,
       "row 3 is beyond the 2 numbers of each row; the matrix is not square"},
      {"an empty first cell outside the header", "A,C\n,1,-1\n", 2,
       "a row begins with an empty cell, not its label"},
      {"a comma ending the line", "A,C\nA,1,-1,\n", 2,
       "field 4 is empty (nothing between two commas, or a comma ending the line)"},
      {"infinity unsigned", " A\nA inf\n", 2,
       "score 'inf' in row 'A', column 'A' is infinite; only -inf (a forbidden pair) is taken"},
      {"number with trailing junk", " A\nA 1.5.2\n", 2, "score '1.5.2' in row 'A', column 'A' is not a number"},
      {"exponent without digits", " A\nA 1e\n", 2, "score '1e' in row 'A', column 'A' is not a number"},
      {"a lone sign", " A\nA -\n", 2, "score '-' in row 'A', column 'A' is not a number"},
      {"underflow", " A\nA 1e-400\n", 2,
       "score '1e-400' in row 'A', column 'A' is beyond the range of a double"},
      {"control bytes are shown escaped", std::string(" A\nA \x01\xff\0\n", 10), 2,
       "score '\\x01\\xff<NUL>' in row 'A', column 'A' is not a number"},
      // Later, the mark is part of a label: its row is not the header's.
      {"a byte-order mark only at the start", "A\n\xef\xbb\xbf" "A 1\n", 1,
       "the header has 1 letter but there are rows for only 0 (none for 'A'); the matrix is not "
       "square"},
  };
  for (const TextCase &c : cases) {
    SCOPED_TRACE(c.label);
    Matrix m;
    // The length is passed separately, so a case may contain NUL bytes and need not end in a
    // newline.
    score_lambda_parse_matrix(c.text.data(), c.text.size(), &m.m);
    EXPECT_EQ(m.m.status, c.line == 0 ? SCORE_LAMBDA_READ_OK : SCORE_LAMBDA_READ_BAD_TEXT);
    EXPECT_EQ(m.m.line, c.line);
    EXPECT_EQ(std::string(m.m.message), c.message);
  }
}

TEST(Readers, AnyPrefixOrCorruptionEndsInMatrixOrError) {
  // Every prefix of a 24-letter file, and the file with each byte in turn
  // replaced, must come back as a consistent matrix or as an error.
  std::string text = "# all letters\n   ";
  // The matrix built from these has 5 on the diagonal and -1 elsewhere, so its first row reads "A
  // 5 -1 -1" and so on.
  const std::string letters = "ARNDCQEGHILKMFPSTWYVBZX*";
  for (char c : letters) text += std::string(" ") + c;
  text += "\n";
  for (std::size_t i = 0; i < letters.size(); i++) {
    text += letters[i];
    for (std::size_t j = 0; j < letters.size(); j++) text += i == j ? " 5" : " -1";
    text += "\n";
  }
  auto consistent = [](const std::string &input) {
    Matrix m;
    score_lambda_parse_matrix(input.data(), input.size(), &m.m);
    // An error has to come with a message and without scores; an empty message would leave the
    // caller with nothing to show.
    if (m.m.status != SCORE_LAMBDA_READ_OK) return m.m.message[0] != '\0' && m.m.scores == nullptr;
    // Letters may be null here, because damage to the text can leave something that reads as plain
    // numbers. If they are present, there must be one for each of the n rows.
    return m.m.n >= 1 && m.m.scores != nullptr &&
           (m.m.letters == nullptr || m.letters().size() == static_cast<std::size_t>(m.m.n));
  };
  // Both ends are included: length 0 is the empty text and the last length is the whole file.
  for (std::size_t len = 0; len <= text.size(); len++)
    ASSERT_TRUE(consistent(text.substr(0, len))) << len;
  for (std::size_t i = 0; i < text.size(); i++)
    for (char replacement : {'\0', '\n', '\r', ' ', ',', '#', '-', 'x'}) {
      // A fresh copy each time keeps the damage to one byte. The replacements are chosen among
      // characters that matter to the format: line ends, separators, the comment mark, a sign,
      // NUL, and a plain letter.
      std::string corrupt = text;
      corrupt[i] = replacement;
      ASSERT_TRUE(consistent(corrupt)) << i << " " << int(replacement);
    }
}

// Covers a missing file, an input without end and an unknown background name. The expected texts
// include the system's own wording for ENOENT, and /dev/zero has to exist, so the test is tied to
// such platforms.
TEST(Readers, FilesAreBoundedAndTheirErrorsNamed) {
  Matrix missing;
  EXPECT_EQ(score_lambda_read_matrix_file("no/such/file", &missing.m), SCORE_LAMBDA_READ_CANNOT_READ);
  EXPECT_EQ(missing.m.error_number, ENOENT);
  EXPECT_STREQ(missing.m.message, "cannot open: No such file or directory");
  Matrix endless;
  EXPECT_EQ(score_lambda_read_matrix_file("/dev/zero", &endless.m), SCORE_LAMBDA_READ_CANNOT_READ);
  // No system call failed here: the reader gave up at its own limit of 4 * 1024 * 1024 bytes, so
  // there is no errno value to pass on.
  EXPECT_EQ(endless.m.error_number, 0);
  EXPECT_STREQ(endless.m.message, "larger than 4194304 bytes; not a score matrix");
  Background unknown;
  EXPECT_EQ(score_lambda_read_background("swissprot", &unknown.b), SCORE_LAMBDA_READ_CANNOT_READ);
  EXPECT_STREQ(unknown.b.message,
               "cannot open: No such file or directory (not a file, nor one of the named "
               "backgrounds: uniform, implied, robinson)");
  EXPECT_STREQ(score_lambda_background_names(), "uniform, implied, robinson");
}

TEST(Readers, ResultsAreSizedAndReleasedByTheLibrary) {
  score_lambda_matrix small;
  score_lambda_matrix_init(&small);
  // The size that init stores tells the library how large the caller's struct is. One byte too few
  // must be refused as a bad argument.
  small.size = sizeof small - 1;
  EXPECT_EQ(score_lambda_parse_matrix("A\nA 1\n", 6, &small), SCORE_LAMBDA_READ_BAD_ARGUMENT);
  EXPECT_EQ(score_lambda_parse_matrix("A\nA 1\n", 6, nullptr), SCORE_LAMBDA_READ_BAD_ARGUMENT);
  Matrix null_text;
  // Null text is a bad argument only when a length is claimed for it. With length 0 it counts as
  // empty text, which fails below as BAD_TEXT.
  EXPECT_EQ(score_lambda_parse_matrix(nullptr, 3, &null_text.m), SCORE_LAMBDA_READ_BAD_ARGUMENT);
  Matrix empty;
  EXPECT_EQ(score_lambda_parse_matrix(nullptr, 0, &empty.m), SCORE_LAMBDA_READ_BAD_TEXT);

  Matrix m;
  // The text has 4 + 7 + 7 + 6 = 24 bytes, so a length of 23 stops before the final newline; row X
  // must still be read and listed as left out.
  ASSERT_EQ(score_lambda_parse_matrix("A C\nA 1 -1\nC -1 1\nX 0 0\n", 23, &m.m), SCORE_LAMBDA_READ_OK);
  EXPECT_EQ(m.letters(), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(m.left_out(), std::vector<std::string>{"X"});
  score_lambda_matrix_free(&m.m);  // and again in ~Matrix: a no-op
  // Freeing returns the struct to an initialised state with its size kept, which is what makes the
  // second release in the destructor harmless.
  EXPECT_EQ(m.m.size, sizeof m.m);
  EXPECT_EQ(m.m.letters, nullptr);
  EXPECT_EQ(m.m.n, 0);
  score_lambda_matrix_free(nullptr);
  score_lambda_background_free(nullptr);
}

TEST(Readers, NamedBackgroundsKnowTheirAlphabet) {
  Background robinson, uniform, implied;
  // Names are matched regardless of case, but the result reports the lower-case spelling.
  ASSERT_EQ(score_lambda_read_background("ROBINSON", &robinson.b), SCORE_LAMBDA_READ_OK);
  EXPECT_EQ(robinson.b.kind, SCORE_LAMBDA_BACKGROUND_TABLE);
  EXPECT_STREQ(robinson.b.name, "robinson");
  EXPECT_STREQ(robinson.b.alphabet, "ARNDCQEGHILKMFPSTWYV");
  EXPECT_EQ(robinson.b.n, 20);
  ASSERT_EQ(score_lambda_read_background("Uniform", &uniform.b), SCORE_LAMBDA_READ_OK);
  EXPECT_EQ(uniform.b.kind, SCORE_LAMBDA_BACKGROUND_UNIFORM);
  ASSERT_EQ(score_lambda_read_background("implied", &implied.b), SCORE_LAMBDA_READ_OK);
  EXPECT_EQ(implied.b.kind, SCORE_LAMBDA_BACKGROUND_IMPLIED);

  // W comes first and 'a' is in lower case, so the fit can't succeed by copying the table in its
  // own order or by comparing bytes alone.
  const std::vector<std::string> amino = {"W", "a", "r", "N", "D", "C", "Q", "E", "G", "H",
                                          "I", "L", "K", "M", "F", "P", "S", "T", "Y", "V"};
  score_lambda_frequencies f = fit(robinson.b, amino);
  ASSERT_EQ(f.status, SCORE_LAMBDA_READ_OK) << f.message;
  EXPECT_EQ(f.frequencies[0], 0.01330);  // W, from the file, in the matrix's order
  EXPECT_EQ(f.frequencies[1], 0.07805);  // A, matched regardless of case
  std::vector<std::string> with_b = amino;
  with_b.push_back("B");
  // The table has no B, and a letter without a frequency makes the whole fit fail instead of
  // counting as zero.
  EXPECT_EQ(fit(robinson.b, with_b).status, SCORE_LAMBDA_READ_DOES_NOT_FIT);

  f = fit(uniform.b, {"A", "C", "G"});
  ASSERT_EQ(f.status, SCORE_LAMBDA_READ_OK);
  // Uniform has no table: the share follows from the number of letters asked for, here 3.
  EXPECT_EQ(f.frequencies[2], 1.0 / 3);
  // The implied background can be read by name, but it has no frequencies to fit, so asking for
  // them is a bad argument.
  f = fit(implied.b, {"A"});
  EXPECT_EQ(f.status, SCORE_LAMBDA_READ_BAD_ARGUMENT);

  score_lambda_frequencies none;
  score_lambda_frequencies_init(&none);
  // The count agrees with the table's 20 letters, yet without names there is nothing to match them
  // by, so equal size alone is not enough.
  EXPECT_EQ(score_lambda_background_fit(&robinson.b, nullptr, 20, &none), SCORE_LAMBDA_READ_DOES_NOT_FIT);
  EXPECT_STREQ(none.message, "the matrix has no letter names to match the table's");
}

TEST(Readers, TablesMatchLettersExactlyThenRegardlessOfCase) {
  Background b;
  // The values differ within each pair, so a wrong match shows: taking 'C' for 'c' would give 0.0
  // instead of 0.25.
  const std::string text = "Ab 0.5\naB 0.25\nC 0.0\nc 0.25\n";
  ASSERT_EQ(score_lambda_parse_background(text.data(), text.size(), &b.b), SCORE_LAMBDA_READ_OK);
  score_lambda_frequencies f = fit(b.b, {"aB", "Ab", "c"});
  ASSERT_EQ(f.status, SCORE_LAMBDA_READ_OK) << f.message;
  EXPECT_EQ(f.frequencies[0], 0.25);
  EXPECT_EQ(f.frequencies[2], 0.25);  // exact 'c' over 'C'
  // "AB" has no exact entry and two that differ from it in case, so it is ambiguous. "C" has an
  // exact entry and is not at fault.
  f = fit(b.b, {"AB", "C"});
  EXPECT_EQ(f.status, SCORE_LAMBDA_READ_DOES_NOT_FIT);
  EXPECT_STREQ(f.message, "letter 'AB' matches several letters of the table that differ only in case");
  // The index counts in the letters passed to the fit, not in the table: 0 is "AB".
  EXPECT_EQ(f.letter, 0);
}

TEST(Readers, BackgroundTextCorners) {
  std::string many;
  // The <= writes one line more than the limit, so the error is expected on the last line, MAX +
  // 1.
  for (int k = 0; k <= SCORE_LAMBDA_MAX_BACKGROUND_LETTERS; k++) many += "L" + std::to_string(k) + " 1\n";
  const TextCase cases[] = {
      {"comments, CRLF, tabs", "# nucleotides\n\nA 0.3\r\n  C\t0.2   \nG 2e-1   # Gly\rT .3", 0, ""},
      {"empty", "", 0, "no \"letter frequency\" lines"},
      {"three fields", "A 0.5 0.1\n", 1, "expected a letter and its frequency, found 3 fields"},
      {"not a number", "A half\n", 1, "frequency 'half' of letter 'A' is not a number"},
      {"minus infinity", "A -inf\n", 1, "frequency '-inf' of letter 'A' is not a finite number"},
      {"nan", "A NaN\n", 1, "frequency 'NaN' of letter 'A' is not a number (NaN is not taken)"},
      {"hexadecimal", "A 0x1p-1\n", 1, "frequency '0x1p-1' of letter 'A' is hexadecimal; numbers are decimal"},
      {"repeated letter", "A 0.5\nC 0.2\nA 0.3\n", 3, "second frequency for letter 'A'"},
      {"too many letters", many, SCORE_LAMBDA_MAX_BACKGROUND_LETTERS + 1, "more than 256 letters"},
  };
  for (const TextCase &c : cases) {
    SCOPED_TRACE(c.label);
    Background b;
    score_lambda_parse_background(c.text.data(), c.text.size(), &b.b);
    EXPECT_EQ(b.b.status, c.message.empty() ? SCORE_LAMBDA_READ_OK : SCORE_LAMBDA_READ_BAD_TEXT);
    EXPECT_EQ(b.b.line, c.line);
    EXPECT_EQ(std::string(b.b.message), c.message);
  }
}

}  // namespace
