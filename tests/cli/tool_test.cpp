// score-lambda run end to end: exit status, standard output and standard
// error, for built-in matrices, files, standard input and bad input.
//
// The reasons for "no lambda" are the library's sentences; the tests here
// hold the tool's own part of each output (which input, which letters, the
// exit status, the layout) and leave the library's wording to its tests.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "amino_matrix.hpp"
#include "run_tool.hpp"
#include "score_lambda/score_lambda.h"
#include "tool_lines.hpp"

namespace {

// A 4 x 4 nucleotide matrix (+5 match, -4 mismatch), labelled and plain.
const char kNucleotides[] =
    "# +5/-4 nucleotide scores\n"
    "   A  C  G  T\n"
    "A  5 -4 -4 -4\n"
    "C -4  5 -4 -4\n"
    "G -4 -4  5 -4\n"
    "T -4 -4 -4  5\n";
// The same sixteen scores with neither header nor row labels, so that the two layouts can be
// expected to give the same figures under different letters lines.
const char kNucleotidesPlain[] = "5 -4 -4 -4\n-4 5 -4 -4\n-4 -4 5 -4\n-4 -4 -4 5\n";
// With uniform letters lambda solves e^(5 lambda)/4 + 3 e^(-4 lambda)/4 = 1; here that is about
// 0.6514 + 0.3486. Kept as text because the tests compare printed output digit for digit, so a
// change in the last place of the solver's result fails them.
const char kNucleotidesLambda[] = "0.19152928339043451";
// The figures every +5/-4 solve prints after its letters line.
const char kNucleotideFigures[] =
    "  score unit = 0.276318 bits (1 bit = 3.61901 score units)\n"
    "  relative entropy H = 0.356724 nats (0.514644 bits); expected score = -1.75\n";

// What a run with no arguments and no input prints. The score unit is lambda / ln 2, that is
// 0.32403 / 0.69315 = 0.46748 bits, and 2.13913 is its reciprocal.
const char kBlosum62[] =
    "BLOSUM62: lambda = 0.3240321673481027 nats per score unit\n"
    "  letters: ARNDCQEGHILKMFPSTWYV (20 of the file's 24; --letters or --all-letters picks "
    "others)\n"
    "  score unit = 0.46748 bits (1 bit = 2.13913 score units)\n"
    "  relative entropy H = 0.438822 nats (0.633086 bits); expected score = -1.00986\n";

// The summary of a +5/-4 solve of input `name` with the letters line `letters`.
std::string nucleotide_block(const std::string &name, const std::string &letters) {
  // Only the name and the letters line vary between inputs; the figures are those of +5/-4 over
  // four letters, so the block also serves for DNAFULL once it is cut down to A, C, G and T.
  return name + ": lambda = " + kNucleotidesLambda + " nats per score unit\n  letters: " +
         letters + "\n" + kNucleotideFigures;
}

// A codon-labelled matrix over all 64 codons: 6 for a codon with itself,
// -1, -2, -3 for one, two, three differing bases.
std::string codon_matrix() {
  // The order of the bases fixes the order of the codons, with the last base changing fastest:
  // AAA, AAC, AAG, AAT, ACA and so on to TTT. CodonLabels expects this order in the tool's letters
  // line.
  const char bases[] = "ACGT";
  std::vector<std::string> codons;
  for (int a = 0; a < 4; a++)
    for (int b = 0; b < 4; b++)
      for (int c = 0; c < 4; c++) codons.push_back({bases[a], bases[b], bases[c]});
  std::string text = "# synthetic codon scores\n   ";
  for (const std::string &codon : codons) text += " " + codon;
  text += "\n";
  for (const std::string &row : codons) {
    text += row;
    for (const std::string &column : codons) {
      // Each comparison adds 0 or 1. AAA against AAC differs in one place and scores -1, AAA
      // against CCA in two and scores -2; only the diagonal has differ == 0 and takes the 6.
      int differ = (row[0] != column[0]) + (row[1] != column[1]) + (row[2] != column[2]);
      text += " " + std::to_string(differ == 0 ? 6 : -differ);
    }
    text += "\n";
  }
  return text;
}

// PAM250's amino acids under three-letter names, so that a letter named in
// a message can only have come from the labels the tool passed on.
const std::vector<std::string> kThreeLetter = {"Ala", "Arg", "Asn", "Asp", "Cys", "Gln", "Glu",
                                               "Gly", "His", "Ile", "Leu", "Lys", "Met", "Phe",
                                               "Pro", "Ser", "Thr", "Trp", "Tyr", "Val"};
// The names follow the order ARNDCQEGHILKMFPSTWYV, so index 0 is Ala, 2 is Asn, 9 is Ile and 15 is
// Ser. The test of refused candidates relies on these positions.
std::string pam250_three_letter() { return amino_matrix_text("PAM250", kThreeLetter); }

// A labelled matrix file in the plain layout: the header line and each
// row's leading label dropped.
std::string plain_layout(const std::string &labelled) {
  // Expects the header as the very first line, with no comment before it, and a space after the
  // label in each row: substr throws when find returns npos. Cutting at that space rather than
  // after one character lets labels of any length through.
  std::istringstream lines(labelled);
  std::string line, out;
  std::getline(lines, line);
  while (std::getline(lines, line)) out += line.substr(line.find(' ')) + "\n";
  return out;
}

// Gives each test its own directory holding four small matrices, and runs the tool with that
// directory as its working directory. Tests can therefore name files without a path, and the
// expected messages contain just those bare names. A test that needs another matrix writes it
// under dir_ before calling run.
class Tool : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir();
    ASSERT_TRUE(write_file(dir_ + "good.mat", kNucleotides));
    ASSERT_TRUE(write_file(dir_ + "plain.txt", kNucleotidesPlain));
    // Row R has one score where the header has two letters. The row stands on the third line of
    // the file, which is the line number the expected message gives.
    ASSERT_TRUE(write_file(dir_ + "ragged.mat", "   A  R\nA  1 -1\nR -1\n"));
    // Letter A scores 0 with everything, and e^(lambda * 0) is 1 for any lambda, so its row cannot
    // pin lambda down. B and C are ordinary +5/-4 letters.
    ASSERT_TRUE(write_file(dir_ + "zero.mat", "   A  B  C\nA  0  0  0\nB  0  5 -4\nC  0 -4  5\n"));
  }
  ToolRun run(const std::vector<std::string> &args, const std::string &input = "",
              const std::vector<std::string> &env = {}) {
    return run_tool(args, input, dir_, env);
  }
  // Ends in a slash, as make_temp_dir returns it, so a file name can be appended directly.
  std::string dir_;
};

// One command line and the whole of what it must produce. Both streams are compared in full, so an
// empty err also asserts that nothing was printed there.
struct Case {
  const char *label;
  std::vector<std::string> args;
  std::string input;
  int exit_status;
  std::string out;
  std::string err;
};

TEST_F(Tool, ExitStatusAndOutput) {
  const std::string good = nucleotide_block("good.mat", "ACGT (all 4 of the file)");
  const std::string plain =
      nucleotide_block("plain.txt", "1..4 by position (the file has no header of letters)");
  // Shared by the run of zero.mat alone and the run among bad inputs. The uniform background fails
  // too: the nine scores add up to 5 + 5 - 4 - 4 = 2, so the expected score is 2/9 = 0.222..., and
  // a lambda needs a negative one.
  const std::string undetermined =
      "zero.mat: no lambda: undetermined: letter A scores 0 against every letter, so every "
      "lambda fits it and the value found, 0.0099203049946896479, comes from rounding, not from "
      "the matrix\n"
      "  letters: ABC (all 3 of the file)\n"
      "  default background uniform: no lambda: expected score 0.22222222222222232 is not "
      "negative\n" +
      kAnotherBackground;
  // An empty input reaches the tool as /dev/null. With no arguments the tool then falls back to
  // BLOSUM62, whereas an explicit "-" insists on reading standard input and reports that there is
  // no matrix in it. The two cases have to be kept apart when either behaviour changes.
  const Case cases[] = {
      {"no arguments and no input: BLOSUM62", {}, "", 0, kBlosum62, ""},
      {"no arguments, standard input a file: it is read", {}, kNucleotides, 0,
       nucleotide_block("<stdin>", "ACGT (all 4 of the file)"), ""},
      {"--list", {"--list"}, "", 0,
       "BLOSUM45\nBLOSUM50\nBLOSUM62\nBLOSUM80\nBLOSUM90\nPAM30\nPAM70\nPAM250\nDNAFULL\n", ""},
      {"--version", {"--version"}, "", 0,
       std::string("score-lambda ") + SCORE_LAMBDA_VERSION_STRING + " (library " +
           SCORE_LAMBDA_VERSION_STRING + ")\n",
       ""},
      {"a nucleotide file takes A C G T", {"--matrix", "DNAFULL"}, "", 0,
       nucleotide_block("DNAFULL",
                        "ACGT (4 of the file's 16; --letters or --all-letters picks others)"),
       ""},
      {"--letters in lower case", {"--matrix", "DNAFULL", "--letters", "acgt"}, "", 0,
       nucleotide_block("DNAFULL", "ACGT (from --letters; the file has 16)"), ""},
      {"labelled and plain layouts agree", {"good.mat", "plain.txt"}, "", 0, good + plain, ""},
      {"- reads standard input", {"-"}, kNucleotides, 0,
       nucleotide_block("<stdin>", "ACGT (all 4 of the file)"), ""},
      {"an undetermined lambda counts as none", {"zero.mat"}, "", 1, undetermined, ""},
      {"bad inputs reported, the others still solved",
       {"good.mat", "missing.mat", "ragged.mat", "zero.mat", "plain.txt"}, "", 2,
       good + undetermined + plain,
       "score-lambda: missing.mat: cannot open: No such file or directory\n"
       "score-lambda: ragged.mat:3: row 'R' has 1 score; the header has 2 letters\n"},
      {"a built-in name given as a file", {"BLOSUM62"}, "", 2, "",
       "score-lambda: BLOSUM62: cannot open: No such file or directory (a built-in matrix has "
       "this name: --matrix BLOSUM62)\n"},
      {"unknown built-in matrix, one per --matrix", {"-m", "NOPE", "-m", "blosum62"}, "", 2,
       kBlosum62,
       "score-lambda: --matrix NOPE: no built-in matrix of that name (--list names them)\n"},
      {"--letters asks for a missing letter", {"--letters", "ACGU", "good.mat"}, "", 2, "",
       "score-lambda: good.mat: letter 'U' asked for with --letters is not in the matrix "
       "(its letters: ACGT)\n"},
      {"a directory", {"."}, "", 2, "", "score-lambda: .: cannot read: Is a directory\n"},
      {"empty standard input", {"-"}, "", 2, "",
       "score-lambda: <stdin>: no matrix: only comments and blank lines\n"},
      {"evaluation cap below 1", {"--max-evaluations", "0"}, "", 2, "",
       "score-lambda: --max-evaluations must be at least 1, not 0\n"},
      {"threads below 1", {"--threads", "0"}, "", 2, "",
       "score-lambda: --threads must be at least 1, not 0\n"},
      {"jobs below 1", {"--jobs", "-2"}, "", 2, "", "score-lambda: --jobs must be at least 1, not -2\n"},
      {"unknown option", {"--bogus"}, "", 2, "",
       "The following argument was not expected: --bogus\nRun with --help for more information.\n"},
      {"--letters with --all-letters", {"--letters", "AR", "--all-letters"}, "", 2, "",
       "--letters excludes --all-letters\nRun with --help for more information.\n"},
      {"--tsv with --json", {"--tsv", "--json"}, "", 2, "",
       "--json excludes --tsv\nRun with --help for more information.\n"},
      {"--jobs with --threads", {"--jobs", "2", "--threads", "2"}, "", 2, "",
       "--threads excludes --jobs\nRun with --help for more information.\n"},
      {"--plot with two matrices", {"--plot", "x.svg", "-m", "PAM30", "-m", "PAM70"}, "", 2, "",
       "score-lambda: --plot draws one matrix; 2 were given\n"},
  };
  // EXPECT rather than ASSERT lets the rest of the table run after a mismatch; the label tells
  // which row failed.
  for (const Case &c : cases) {
    ToolRun r = run(c.args, c.input);
    EXPECT_EQ(r.exit_status, c.exit_status) << c.label;
    EXPECT_EQ(r.out, c.out) << c.label;
    EXPECT_EQ(r.err, c.err) << c.label;
  }
}

// Runs without a lambda: the first line says why in a matrix builder's
// words, the library's sentence follows ("the search: ..."), then the
// letters, and a --letters hint only when the tool has solved it and found
// a lambda (for protein and nucleotides never with an ambiguity code or a
// stop, the standard letters first).
TEST_F(Tool, NoLambdaNamesInputLettersAndSuggestion) {
  // C has only negative scores, so it is screened out. The remaining A and B, at +1/-1, need
  // cosh(lambda) = 1, which holds only at 0, so no hint can be offered. With a uniform background
  // two of the nine scores are +1 and seven are -1, giving e^lambda = 3.5 and lambda = ln 3.5 =
  // 1.25276.
  ASSERT_TRUE(write_file(dir_ + "hopeless.mat", "   A  B  C\nA  1 -1 -1\nB -1  1 -1\nC -1 -1 -1\n"));
  // N has no positive score and is the letter the screening names. R does score +1 with A and G,
  // but the expected hint drops it as well, since it is an ambiguity code and not one of the four
  // standard letters.
  ASSERT_TRUE(write_file(dir_ + "acgtn.mat",
                         "   A  C  G  T  N  R\n"
                         "A  5 -4 -4 -4 -2  1\n"
                         "C -4  5 -4 -4 -2 -4\n"
                         "G -4 -4  5 -4 -2  1\n"
                         "T -4 -4 -4  5 -2 -4\n"
                         "N -2 -2 -2 -2 -1 -1\n"
                         "R  1 -4  1 -4 -1 -1\n"));
  // Shared by the PAM250 case and the evaluation-cap case, which both run on the default choice of
  // 20 letters.
  const std::string letters_20 =
      "  letters: ARNDCQEGHILKMFPSTWYV (20 of the file's 24; --letters or --all-letters picks "
      "others)\n";
  // The expected output is written out in full, hint line included; hint repeats just its letters
  // so that the loop below can run the tool again with them.
  const struct {
    const char *label;
    std::vector<std::string> args;
    std::string out;
    std::string hint;  // the --letters value suggested, "" for none
  } cases[] = {
      {"no acceptable root: rounding", {"--matrix", "PAM250"},
       "PAM250: no lambda: no lambda makes these scores the log-odds of non-negative letter "
       "probabilities; typical of scores rounded to whole numbers\n"
       "  the search: 5 candidate roots refused; the first, at λ = 0.007874197966307438, gives "
       "q[A] = -0.819\n" + letters_20 +
           "  default background robinson: lambda = 0.2251526831748103, K = 0.086736585389120047, "
           "H = 0.22233698157948947 nats\n" + kAnotherBackground,
       ""},
      {"every letter of a protein matrix: the 20 amino acids, no B Z X *", {"--all-letters"},
       "BLOSUM62: no lambda: letter X has no positive score, yet log-odds scores of a letter are "
       "positive for some pairs and negative for others; typical of an ambiguity code, a "
       "wildcard or a stop\n"
       "  the search: the screening rejects the matrix at letter X: its row has no positive "
       "score\n"
       "  letters: ARNDCQEGHILKMFPSTWYVBZX* (all 24 of the file)\n"
       "  try --letters ARNDCQEGHILKMFPSTWYV (without B Z X *): lambda = 0.3240321673481027\n",
       "ARNDCQEGHILKMFPSTWYV"},
      {"every letter of a nucleotide file: ACGT, no ambiguity codes",
       {"--matrix", "DNAFULL", "--all-letters"},
       "DNAFULL: no lambda: letter B has no positive score, yet log-odds scores of a letter are "
       "positive for some pairs and negative for others; typical of an ambiguity code, a "
       "wildcard or a stop\n"
       "  the search: the screening rejects the matrix at letter B: its row has no positive "
       "score\n"
       "  letters: ATGCSWRYKMBVHDNU (all 16 of the file)\n"
       "  try --letters ACGT (without S W R Y K M B V H D N U): lambda = 0.19152928339043451\n",
       "ACGT"},
      {"letters given with N and R: ACGT", {"--letters", "ACGTNR", "acgtn.mat"},
       "acgtn.mat: no lambda: letter N has no positive score, yet log-odds scores of a letter "
       "are positive for some pairs and negative for others; typical of an ambiguity code, a "
       "wildcard or a stop\n"
       "  the search: the screening rejects the matrix at letter N: its row has no positive "
       "score\n"
       "  letters: ACGTNR (from --letters; the file has 6)\n"
       "  try --letters ACGT (without N R): lambda = 0.19152928339043451\n",
       "ACGT"},
      {"the letters the screening passes have no lambda either: no hint", {"hopeless.mat"},
       "hopeless.mat: no lambda: letter C has no positive score, yet log-odds scores of a letter "
       "are positive for some pairs and negative for others; typical of an ambiguity code, a "
       "wildcard or a stop\n"
       "  the search: the screening rejects the matrix at letter C: its row has no positive "
       "score\n"
       "  letters: ABC (all 3 of the file)\n"
       "  default background uniform: lambda = 1.2527629684953681, K = 0.39682539682541379, "
       "H = 0.69597942694187098 nats\n" + kAnotherBackground,
       ""},
      {"evaluation cap: the option that raises it", {"--max-evaluations", "10"},
       "BLOSUM62: no lambda: grid of 402 points over (0, 0.82382637522734758] needs about 804 "
       "evaluations, above the limit of 10; --max-evaluations raises the limit\n" + letters_20,
       ""},
  };
  // All of these inputs are readable and merely lack a lambda, hence exit status 1 and nothing on
  // standard error for each row.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    ToolRun r = run(c.args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out);
    if (c.hint.empty()) continue;
    // The hint works: its solve has a lambda, the one the hint gave.
    std::vector<std::string> args = c.args;
    // The second run keeps the other arguments, such as the matrix, but must lose the old choice
    // of letters first: the tool refuses --letters together with --all-letters.
    args.erase(std::remove(args.begin(), args.end(), std::string("--all-letters")), args.end());
    auto given = std::find(args.begin(), args.end(), std::string("--letters"));
    // Removes the option and its value together, so in the table the value has to be a separate
    // argument straight after --letters.
    if (given != args.end()) args.erase(given, given + 2);
    args.insert(args.end(), {"--letters", c.hint});
    ToolRun hinted = run(args);
    EXPECT_EQ(hinted.exit_status, 0) << hinted.out;
    // The last "lambda = " in the expected text is the one on the hint line, because a case with a
    // hint ends with that line. The piece taken runs to the end of the text, newline included.
    const std::string lambda = c.out.substr(c.out.rfind("lambda = "));
    // The newline is cut off and " nats" added, so the search is for "lambda = 0.19152928339043451
    // nats". Without the unit, a longer number that starts with the same digits would match too.
    EXPECT_NE(hinted.out.find(lambda.substr(0, lambda.size() - 1) + " nats"), std::string::npos)
        << hinted.out;
  }
}

// The published collections' files with every letter: the hint is the
// standard letters, and it holds (skipped where emboss-data is not
// installed).
TEST_F(Tool, HintsForPublishedFilesWithEveryLetter) {
  // Absolute, so the tool finds the files although it runs in the test's own directory.
  const std::string dir = "/usr/share/EMBOSS/data/";
  const struct {
    const char *file;
    std::string hint;
  } cases[] = {
      {"EBLOSUM62", "  try --letters ARNDCQEGHILKMFPSTWYV (without B Z X *): lambda = "
                    "0.3240321673481027\n"},
      {"EDNAFULL", "  try --letters ACGT (without S W R Y K M B V H D N U): lambda = "
                   "0.19152928339043451\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    // read_file gives "" for a file that is not there. The loop goes on to the next file instead
    // of using GTEST_SKIP, which would leave the test at the first missing one.
    if (read_file(dir + c.file).empty()) {
      std::cout << "[ SKIPPED  ] " << dir << c.file << " is not there (Debian's emboss-data)\n";
      continue;
    }
    ToolRun r = run({"--all-letters", dir + c.file});
    EXPECT_EQ(r.exit_status, 1);
    // Looks for the hint line alone, so the rest of the report for these installed files is not
    // held to fixed text.
    EXPECT_NE(r.out.find(c.hint), std::string::npos) << r.out;
  }
}

// A matrix without letters: the library's sentences name its letters from
// 1, as the tool's letters line does, in a solve of its own, in a --jobs
// batch of plain matrices of different sizes, and in each refused root.
TEST_F(Tool, PlainMatrixLettersAreNamedFromOne) {
  // Letter 1 scores 1 with everything and so has no negative score, while letters 2 and 3 have
  // both signs. In last.txt it is the fourth letter that has only positive scores. The offending
  // letter thus sits at either end, in matrices of size 3 and 4.
  ASSERT_TRUE(write_file(dir_ + "first.txt", "1 1 1\n1 -1 -1\n1 -1 -1\n"));
  ASSERT_TRUE(write_file(dir_ + "last.txt", "5 -4 -4 1\n-4 5 -4 1\n-4 -4 5 1\n1 1 1 1\n"));
  // The same PAM250 scores as in the labelled tests, but without names, which leaves the tool only
  // positions to report.
  ASSERT_TRUE(write_file(dir_ + "pam250.txt", plain_layout(amino_matrix_text("PAM250"))));
  // The 1, 10, 3 and 16 expected for PAM250 are the zero-based indices 0, 9, 2 and 15 plus one.
  // The second refused candidate is a pole and has no letter, so its entry looks for that word
  // instead.
  const struct {
    const char *label;
    std::vector<std::string> args;
    std::string prefix;                // the lines that begin with this...
    std::vector<std::string> letters;  // ...name these letters, one line each
  } cases[] = {
      {"screening, one matrix", {"first.txt"}, "  the search: ", {"at letter 1: "}},
      {"screening, the larger matrix of a --jobs batch", {"--jobs", "2", "first.txt", "last.txt"},
       "  the search: ", {"at letter 1: ", "at letter 4: "}},
      {"refused roots, the summary", {"pam250.txt"}, "  the search: ", {"q[1] = "}},
      {"refused roots, --details", {"--details", "pam250.txt"}, "  refused: ",
       {"q[1] = ", "pole", "q[10] = ", "q[3] = ", "q[16] = "}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    ToolRun r = run(c.args);
    EXPECT_EQ(r.exit_status, 1) << r.err;
    std::vector<std::string> lines;
    std::istringstream out(r.out);
    // rfind with position 0 matches only at the start of the line, so the same words further along
    // a line do not count.
    for (std::string line; std::getline(out, line);)
      if (line.rfind(c.prefix, 0) == 0) lines.push_back(line);
    // Has to be an ASSERT: the loop below uses one index for both vectors and would run past the
    // shorter one. It also catches surplus lines.
    ASSERT_EQ(lines.size(), c.letters.size()) << r.out;
    for (std::size_t k = 0; k < lines.size(); k++)
      EXPECT_NE(lines[k].find(c.letters[k]), std::string::npos) << lines[k];
  }
}

TEST_F(Tool, PipedStandardInputIsRead) {
  // run_tool hands the tool a regular file; a pipe needs a shell in between.
  const std::string command = "cat '" + dir_ + "good.mat' | '" + SCORE_LAMBDA_TOOL + "'";
  FILE *pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  // fread does not end the buffer with a null, so the byte count has to be passed to append; a
  // count of 0 ends the loop.
  for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  // The shell reports the status of the last command in the pipeline, so this is the tool's exit
  // status and not that of cat.
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(out, nucleotide_block("<stdin>", "ACGT (all 4 of the file)"));
}

// Labels of more than one character change the notation: the --letters value is a list separated
// by commas, and so is the letters line in the output.
TEST_F(Tool, CodonLabels) {
  ASSERT_TRUE(write_file(dir_ + "codons.mat", codon_matrix()));
  // The mixed case is deliberate input: the output must show all five codons as the file spells
  // them, in capitals.
  ToolRun r = run({"--tsv", "codons.mat", "--letters", "aaa,AAC,aag,AAT,TTT"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  std::istringstream rows(r.out);
  std::string header, row;
  std::getline(rows, header);
  std::getline(rows, row);
  // Checks the name, letters and status columns as the start of the row, and leaves the figures
  // after them open.
  EXPECT_EQ(row.rfind("codons.mat\tAAA,AAC,AAG,AAT,TTT\tok\t", 0), 0u) << row;

  ToolRun all = run({"codons.mat"});
  EXPECT_EQ(all.exit_status, 0) << all.err;
  EXPECT_EQ(all.out.rfind("codons.mat: lambda = ", 0), 0u) << all.out;
  // Only the start and the end of the long letters line are checked. Together with the count of 64
  // they confirm the file's order, from AAA up to TTT.
  EXPECT_NE(all.out.find("  letters: AAA,AAC,AAG,AAT,ACA,"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find(",TTG,TTT (all 64 of the file)\n"), std::string::npos) << all.out;
}

TEST_F(Tool, HelpNamesTheOptions) {
  ToolRun r = run({"--help"});
  EXPECT_EQ(r.exit_status, 0);
  // A fixed list on purpose: the man page test takes its options from the help text itself, so an
  // option lost from the help would go unnoticed there.
  for (const char *option : {"--matrix", "--list", "--letters", "--all-letters", "--details",
                             "--joint", "--json", "--tsv", "--plot", "--threads", "--jobs",
                             "--quiet", "--version", "--gap-open", "--gap-extend", "--seed",
                             "--precision", "--max-cells", "Exit status"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST_F(Tool, ManPageDescribesEveryOption) {
  // An unreadable page comes back as "", and without the ASSERT each option would then be reported
  // as missing from it.
  const std::string man = read_file(SCORE_LAMBDA_MAN_PAGE);
  ASSERT_FALSE(man.empty());
  ToolRun r = run({"--help"});
  std::istringstream words(r.out);
  for (std::string word; words >> word;) {
    // Keeps the words of the help text that look like long options, wherever they stand, and
    // passes over a bare "--" as well as --help.
    if (word.rfind("--", 0) != 0 || word == "--help" || word.size() < 3) continue;
    // Cuts off what may be attached to the name, so that "--jobs=N" or "--jobs," becomes "--jobs".
    // When none of these characters occurs, find_first_of gives npos and the whole word is kept.
    std::string option = word.substr(0, word.find_first_of(",=[ "));
    // Options appear in the page as \-\-name (roff's minus signs).
    std::string roff;
    // Turns --max-cells into \-\-max\-cells. The inner hyphen is escaped as well, so the page has
    // to escape it there too.
    for (char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(man.find(roff), std::string::npos) << option << " is not in the man page";
  }
}

TEST_F(Tool, RefusesAnInputTooLargeForAMatrix) {
  // 4 << 20 is 4194304, the limit the message states, and the extra byte makes this the smallest
  // input above it.
  ToolRun r = run({"-"}, std::string((4 << 20) + 1, ' '));
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "score-lambda: <stdin>: larger than 4194304 bytes; not a score matrix\n");
}

// The summary rounds to six digits and --details prints the full values: -1.75 above is
// -1.7499999999999774 here. Letter pairs that match carry 0.651389 of the probability and
// mismatches 0.348611, so H = lambda * (5 * 0.651389 - 4 * 0.348611) = 0.356724 nats. The digits
// that stray from 0.25 are rounding in the solve and are part of the expected text.
TEST_F(Tool, DetailsGiveProbabilitiesEntropyAndExpectedScore) {
  ToolRun r = run({"--details", "good.mat"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out,
            nucleotide_block("good.mat", "ACGT (all 4 of the file)") +
                "  search range (0, 0.30498475944637593], determinant zeros: 0\n"
                "  letter p                        q\n"
                "  A      0.24999999999999833      0.24999999999999833\n"
                "  C      0.24999999999999845      0.24999999999999845\n"
                "  G      0.24999999999999833      0.24999999999999833\n"
                "  T      0.24999999999999836      0.24999999999999836\n"
                "  lambda = 0.19152928339043451 nats per score unit = 0.2763183473323968 bits "
                "per score unit\n"
                "  relative entropy H = 0.35672385105694737 nats (0.51464373088667115 bits)\n"
                "  expected score = -1.7499999999999774\n");
}

// A label far wider than any column: kept whole, and the other rows padded
// to it, in the --details table and the --joint table.
TEST_F(Tool, LongLabelsKeepTheirColumns) {
  const std::string label(250, 'T');
  std::string text = kNucleotides;
  // The first "  T\n" is the end of the header line and "T -4" is the start of the last row. Both
  // have to get the same label, since header and rows name the same letters.
  text.replace(text.find("  T\n"), 4, "  " + label + "\n");
  text.replace(text.find("T -4"), 1, label);
  ASSERT_TRUE(write_file(dir_ + "long.mat", text));
  // One less than the label's width, because the one-letter label before it takes up the first
  // place: "A" and 249 blanks fill the same 250 columns.
  const std::string blanks(label.size() - 1, ' ');
  // The joint values follow from lambda: e^(5 lambda)/16 = 0.162847 on the diagonal and e^(-4
  // lambda)/16 = 0.0290509 elsewhere. In the --joint heading the long label overflows its column,
  // so a single blank separates it from G.
  const struct {
    const char *label;
    std::string option;
    std::string line;  // a line of the output, or the start of one
  } cases[] = {
      {"--details: the heading", "--details", "  letter" + std::string(label.size() - 6, ' ') +
                                                  " p                        q\n"},
      {"--details: a short label", "--details",
       "  A" + blanks + " 0.24999999999999833      0.24999999999999833\n"},
      {"--details: the long label", "--details",
       "  " + label + " 0.24999999999999836      0.24999999999999836\n"},
      {"--joint: the heading", "--joint",
       "  " + std::string(label.size(), ' ') + "            A            C            G " +
           label + "\n"},
      {"--joint: a short label", "--joint", "  A" + blanks + "     0.162847 "},
      {"--joint: the long label", "--joint", "  " + label + "    0.0290509 "},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    ToolRun r = run({c.option, "long.mat"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // The newline in front ties the match to the start of a line, so lost or added indentation
    // fails the test. Lines given only in part may go on after the match.
    EXPECT_NE(r.out.find("\n" + c.line), std::string::npos) << r.out;
  }
}

TEST_F(Tool, DetailsListEveryRefusedCandidateWithTheFilesLetters) {
  ASSERT_TRUE(write_file(dir_ + "pam250.mat", pam250_three_letter()));
  ToolRun r = run({"--details", "pam250.mat"});
  EXPECT_EQ(r.exit_status, 1);
  // The determinant zeros are printed in rising order and at full precision, all on one line.
  EXPECT_NE(r.out.find("  zeros at 0.026641151437700291, 0.087118086180478629, 0.22483297259518942\n"),
            std::string::npos);
  std::vector<std::string> refused;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("  refused: ", 0) == 0) refused.push_back(line);
  // Stops here on a different count, because named below has exactly five entries and is indexed
  // by the same k.
  ASSERT_EQ(refused.size(), 5u) << r.out;
  // The negative probabilities are at letters 0, 9, 2 and 15; the second
  // candidate names no letter.
  const char *named[] = {"Ala", nullptr, "Ile", "Asn", "Ser"};
  for (std::size_t k = 0; k < refused.size(); k++) {
    if (named[k] == nullptr) continue;
    EXPECT_NE(refused[k].find(named[k]), std::string::npos) << refused[k];
  }
}

TEST_F(Tool, JointProbabilitiesSumToOne) {
  ToolRun r = run({"--joint", "good.mat"});
  EXPECT_EQ(r.exit_status, 0);
  // Starts at the title of the table, skipping the summary in front of it. If the title is not
  // there, substr throws and the test fails.
  std::istringstream lines(r.out.substr(r.out.find("  joint probabilities")));
  std::string title, header;
  std::getline(lines, title);
  std::getline(lines, header);
  EXPECT_EQ(title, "  joint probabilities (row: first letter, column: second letter)");
  std::istringstream columns(header);
  std::string letters;
  // Reading by words ignores the column widths, so the test does not depend on how the header is
  // padded.
  for (std::string letter; columns >> letter;) letters += letter;
  EXPECT_EQ(letters, "ACGT");
  double sum = 0;
  int rows = 0;
  // Each line after the header counts as a row, so the table must be the last thing in the output;
  // anything after it would upset the count of 4.
  for (std::string line; std::getline(lines, line); rows++) {
    std::istringstream cells(line);
    std::string letter;
    cells >> letter;
    EXPECT_EQ(letter, std::string(1, "ACGT"[rows]));
    for (double v; cells >> v;) sum += v;
  }
  EXPECT_EQ(rows, 4);
  // With six digits the cells add up to 4 * 0.162847 + 12 * 0.0290509 = 0.9999988, which is off by
  // about 1.2e-6. A much tighter tolerance would fail on the printing alone.
  EXPECT_NEAR(sum, 1.0, 1e-5);  // the table's six digits
}

TEST_F(Tool, TsvHasAHeaderAndOneRowPerInput) {
  // PAM250 comes after the files on the command line but is expected before them in the output.
  // The missing file makes the exit status 2 while the other rows are still written.
  ToolRun r = run({"--tsv", "--matrix", "BLOSUM62", "zero.mat", "missing.mat", "--matrix", "PAM250"});
  EXPECT_EQ(r.exit_status, 2);
  std::istringstream lines(r.out);
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Splits at each tab and keeps empty fields, which the check of the column count needs:
    // "a\t\tb" gives three fields, the middle one empty. The text after the last tab is added
    // below, even when it is empty.
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    rows.push_back(fields);
  }
  ASSERT_EQ(rows.size(), 5u) << r.out;
  EXPECT_EQ(rows[0], (std::vector<std::string>{"name", "letters", "status", "lambda",
                                               "bits_per_unit", "H", "expected_score", "reason",
                                               "background", "background_status",
                                               "background_lambda", "K", "background_H",
                                               "background_source"}));
  // The number of columns does not depend on the status: what does not apply to an input stays
  // empty, so a reader can go by column position.
  for (const auto &row : rows) EXPECT_EQ(row.size(), 14u) << row[0];
  // The last seven fields are empty because BLOSUM62 has a lambda: there is no reason to give and
  // no background solve to report.
  EXPECT_EQ(rows[1], (std::vector<std::string>{"BLOSUM62", "ARNDCQEGHILKMFPSTWYV", "ok",
                                               "0.3240321673481027", "0.46747960092161045",
                                               "0.43882210415671974", "-1.0098630493143088", "",
                                               "", "", "", "", "", ""}));
  // Built-in matrices first, then the files, as for every output.
  EXPECT_EQ(rows[2][0], "PAM250");
  EXPECT_EQ(rows[2][2], "no_root");
  EXPECT_EQ(rows[2][3], "");
  EXPECT_NE(rows[2][7], "");
  EXPECT_EQ(rows[3][0], "zero.mat");
  EXPECT_EQ(rows[3][2], "undetermined");
  EXPECT_EQ(rows[3][3], "0.0099203049946896479");  // the value is still shown
  // An unreadable input keeps its place as a row, with the message in the reason column. The
  // "score-lambda: " prefix belongs to standard error only.
  EXPECT_EQ(rows[4], (std::vector<std::string>{"missing.mat", "", "input_error", "", "", "", "",
                                               "missing.mat: cannot open: No such file or "
                                               "directory", "", "", "", "", "", ""}));
  // A matrix without a lambda carries its default background's figures.
  EXPECT_EQ(rows[2][8], "robinson");
  // The source reads "default" because the command line chose no background; the tool picked
  // robinson for this protein matrix.
  EXPECT_EQ(rows[2][13], "default");
}

TEST_F(Tool, JsonCarriesProbabilitiesKeyedByLetter) {
  ToolRun r = run({"--json", "--matrix", "BLOSUM62", "--matrix", "PAM250", "zero.mat", "missing.mat"});
  EXPECT_EQ(r.exit_status, 2);
  nlohmann::json doc = nlohmann::json::parse(r.out);
  const nlohmann::json &results = doc.at("results");
  // ASSERT, since the checks below index results 0 to 3. The unreadable file counts as a result
  // too.
  ASSERT_EQ(results.size(), 4u);

  const nlohmann::json &blosum = results[0];
  EXPECT_EQ(blosum.at("status"), "ok");
  // Exact equality is intended: the JSON number must read back as the very double that the 17
  // digits in the summary stand for.
  EXPECT_EQ(blosum.at("lambda").get<double>(), std::strtod("0.3240321673481027", nullptr));
  EXPECT_EQ(blosum.at("bits_per_unit").get<double>(),
            blosum.at("lambda").get<double>() / std::log(2.0));
  double p_sum = 0, joint_sum = 0;
  // The joint table is keyed by first and then second letter, and each row must add up to that
  // letter's entry in p. Summing the row totals then covers the whole table, which must come to 1
  // just as p does.
  for (const auto &[letter, p] : blosum.at("p").items()) {
    p_sum += p.get<double>();
    double row = 0;
    for (const auto &[second, jp] : blosum.at("joint").at(letter).items()) row += jp.get<double>();
    EXPECT_NEAR(row, p.get<double>(), 1e-12) << letter;
    joint_sum += row;
  }
  EXPECT_EQ(blosum.at("p").size(), 20u);
  EXPECT_EQ(blosum.at("q").size(), 20u);
  EXPECT_NEAR(p_sum, 1.0, 1e-9);
  EXPECT_NEAR(joint_sum, 1.0, 1e-9);
  EXPECT_EQ(blosum.at("letters").size(), 20u);
  EXPECT_EQ(blosum.at("letters")[0], "A");

  const nlohmann::json &pam = results[1];
  EXPECT_EQ(pam.at("status"), "no_root");
  // Without a root lambda is a JSON null, so a reader cannot take a placeholder number for a
  // result. The undetermined case further down does carry its value, and there only the status
  // tells it apart.
  EXPECT_TRUE(pam.at("lambda").is_null());
  ASSERT_EQ(pam.at("candidates").size(), 5u);
  EXPECT_EQ(pam.at("candidates")[0].at("letter"), "A");
  EXPECT_EQ(pam.at("candidates")[0].at("side"), "q");
  // The second candidate is the pole, which is told by its kind; the first, a negative
  // probability, is told by letter and side.
  EXPECT_TRUE(pam.at("candidates")[1].contains("kind"));
  for (const nlohmann::json &c : pam.at("candidates")) EXPECT_NE(c.at("reason"), "");

  EXPECT_EQ(results[2].at("status"), "undetermined");
  EXPECT_EQ(results[2].at("lambda").get<double>(), std::strtod("0.0099203049946896479", nullptr));

  EXPECT_EQ(results[3].at("status"), "input_error");
  EXPECT_EQ(results[3].at("error"), "missing.mat: cannot open: No such file or directory");
  // The failure is reported twice, in the JSON result and on standard error, so either stream
  // alone is enough to notice it.
  EXPECT_EQ(r.err, "score-lambda: missing.mat: cannot open: No such file or directory\n");
}

TEST_F(Tool, JsonOfLabelsThatAreNotUtf8) {
  // A file in Latin-1: the label bytes are not UTF-8, the JSON still is.
  std::string text = kNucleotides;
  // In UTF-8 the byte 0xE9 opens a three-byte sequence. Here a newline or a space follows it, so
  // the label is invalid on its own and cannot be copied into JSON as it is.
  text.replace(text.find("  T\n"), 4, "  \xe9\n");
  text.replace(text.find("T -4"), 1, "\xe9");
  ASSERT_TRUE(write_file(dir_ + "latin1.mat", text));
  ToolRun r = run({"--json", "latin1.mat"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // The parser throws on invalid UTF-8, so getting past this line already shows that the document
  // as a whole is well formed.
  nlohmann::json doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc.at("results")[0].at("status"), "ok");
  EXPECT_EQ(doc.at("results")[0].at("letters")[3], "\xef\xbf\xbd");  // U+FFFD
}

TEST_F(Tool, JobsAndThreadsGiveTheSameOutput) {
  // Mixes sizes from 3 to 20 letters, matrices with and without a lambda, and one unreadable file,
  // so that results that finish out of turn or messages that change places would show up.
  const std::vector<std::string> inputs = {"-m", "BLOSUM62", "-m", "PAM250", "-m", "DNAFULL",
                                           "-m", "PAM30", "good.mat", "plain.txt", "zero.mat",
                                           "missing.mat"};
  ToolRun one = run(inputs);
  EXPECT_EQ(one.exit_status, 2);
  // The two options are tried in separate runs because the tool refuses them together. Output,
  // messages and exit status must all equal those of the plain run, order included.
  for (const std::vector<std::string> &extra :
       {std::vector<std::string>{"--jobs", "3"}, std::vector<std::string>{"--threads", "2"}}) {
    std::vector<std::string> args = extra;
    args.insert(args.end(), inputs.begin(), inputs.end());
    ToolRun r = run(args);
    EXPECT_EQ(r.exit_status, one.exit_status) << extra[0];
    EXPECT_EQ(r.out, one.out) << extra[0];
    EXPECT_EQ(r.err, one.err) << extra[0];
  }
}

TEST_F(Tool, PlotWritesAnSvgWithEscapedTitle) {
  // The name holds both characters that XML text must escape. It needs no quoting on the way to
  // the tool, because run_tool passes arguments to execv without a shell.
  ASSERT_TRUE(write_file(dir_ + "a<b&c.mat", kNucleotides));
  ToolRun r = run({"--plot", "out.svg", "a<b&c.mat"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  std::string svg = read_file(dir_ + "out.svg");
  EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
  // "</svg>\n" is seven characters long, so this shows the picture was written to its end. If no
  // file was written, the start position wraps round and substr throws, which fails the test.
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  EXPECT_NE(svg.find("a&lt;b&amp;c.mat"), std::string::npos);
  // The escaped form alone would not prove enough; this rules out the raw name anywhere else in
  // the picture.
  EXPECT_EQ(svg.find("a<b"), std::string::npos);
  EXPECT_NE(svg.find("lambda = 0.1915</text>"), std::string::npos);
}

// The subtitle and the green mark of an accepted lambda: a lambda found
// only by rounding is not one.
TEST_F(Tool, PlotMarksOnlyALambdaFound) {
  const struct {
    const char *label;
    std::string file;
    int exit_status;
    std::string subtitle;  // between the search range and the determinant zeros
    bool marked;
  } cases[] = {
      {"a lambda", "good.mat", 0, "lambda = 0.1915", true},
      {"an undetermined lambda", "zero.mat", 1, "no lambda: undetermined, an all-zero row or column",
       false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // The label doubles as the name of the picture, which gives each case its own file. The spaces
    // in it are harmless because the name travels as a single argument.
    ToolRun r = run({"--plot", c.label + std::string(".svg"), c.file});
    EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
    const std::string svg = read_file(dir_ + c.label + ".svg");
    // The "]; " is the closing bracket of the search range, and the "; " after the subtitle leads
    // on to the determinant zeros, so the text is checked in full and in its place.
    EXPECT_NE(svg.find("]; " + c.subtitle + "; "), std::string::npos) << svg;
    // The mark has two parts, a stroke and a dot of radius 5. Both must be present for an accepted
    // lambda and both absent otherwise, so half a mark fails the test.
    EXPECT_EQ(svg.find("stroke=\"#2ca02c\"") != std::string::npos, c.marked);
    EXPECT_EQ(svg.find("r=\"5\" fill=\"#2ca02c\"") != std::string::npos, c.marked);
  }
}

TEST_F(Tool, PlotAsPngOrAClearRefusal) {
  // The capitals in the extension matter: .PNG has to select the same format as .png.
  ToolRun r = run({"--plot", "out.PNG", "good.mat"});
  const std::string png = read_file(dir_ + "out.PNG");
  if (r.exit_status == 0) {  // rsvg-convert is on PATH
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  } else {
    // Whether conversion works depends on the machine, so both outcomes are allowed, but a failed
    // run must not leave a partial picture behind.
    EXPECT_EQ(png, "");
  }
  // With an empty directory as the whole PATH the converter cannot be found, so the refusal is
  // tested on machines that have it as well. The tool itself still starts, because execv does not
  // search PATH.
  const std::string empty_dir = make_temp_dir();
  ToolRun refused = run({"--plot", "refused.png", "good.mat"}, "", {"PATH=" + empty_dir});
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_EQ(refused.err,
            "score-lambda: refused.png: cannot write PNG: rsvg-convert is not on PATH; give a "
            ".svg file name for the SVG picture\n");
  EXPECT_EQ(read_file(dir_ + "refused.png"), "");
}

TEST_F(Tool, PlotFileThatCannotBeWritten) {
  const struct {
    const char *label;
    std::string path;
    std::string err;
  } cases[] = {
      {"no such directory", "nodir/out.svg",
       "score-lambda: nodir/out.svg: cannot write: No such file or directory\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    ToolRun r = run({"--plot", c.path, "good.mat"});
    EXPECT_EQ(r.exit_status, 2);
    // The solve is reported as usual before the plot fails; only the exit status and standard
    // error tell of the lost picture.
    EXPECT_EQ(r.out, nucleotide_block("good.mat", "ACGT (all 4 of the file)"));
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(Tool, PlotNeedsASearchRange) {
  // With all its letters DNAFULL is rejected by the screening, at letter B, before there is a
  // search range. A missing lambda alone would give 1; the plot that cannot be drawn raises it to
  // 2.
  ToolRun r = run({"--plot", "out.svg", "--matrix", "DNAFULL", "--all-letters"});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.out.rfind("DNAFULL: no lambda: ", 0), 0u);
  EXPECT_EQ(r.err.rfind("score-lambda: DNAFULL: cannot plot: no search range to draw (", 0), 0u)
      << r.err;
  // read_file cannot tell a missing file from an empty one, so this says only that no picture
  // content was written.
  EXPECT_EQ(read_file(dir_ + "out.svg"), "");
}

// Every way the tool writes to standard output ends in exit status 2 and
// one line on standard error when the output is lost.
TEST_F(Tool, StandardOutputThatCannotBeWritten) {
  // Opening /dev/full succeeds, but each write to it fails for lack of space. The function runs in
  // the child after run_tool has set up the streams, so it replaces standard output alone and the
  // error message is still captured.
  const auto full_output = [] {
    int full = open("/dev/full", O_WRONLY);
    if (full >= 0) dup2(full, STDOUT_FILENO);
  };
  // One row for each kind of output: version, list, help, summary with and without a lambda, TSV
  // and JSON. PAM250 would normally end in 1, so its row also shows that the lost output decides
  // the status.
  const std::vector<std::string> cases[] = {
      {"--version"}, {"--list"}, {"--help"}, {"-m", "BLOSUM62"}, {"-m", "PAM250"},
      {"--tsv", "-m", "BLOSUM62"}, {"--json", "-m", "BLOSUM62"},
  };
  for (const std::vector<std::string> &args : cases) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args.back() : ""));
    // Calls run_tool directly because the fixture's run has no parameter for a function to run in
    // the child.
    ToolRun r = run_tool(args, "", dir_, {}, full_output);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, "score-lambda: cannot write standard output: No space left on device\n");
  }
}

}  // namespace
