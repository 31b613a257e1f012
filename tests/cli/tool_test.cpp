// score-lambda run end to end: exit status, standard output and standard
// error, for built-in matrices, files, standard input and bad input.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "run_tool.hpp"

namespace {

// A 4 x 4 nucleotide matrix (+5 match, -4 mismatch), labelled and plain.
const char kNucleotides[] =
    "# +5/-4 nucleotide scores\n"
    "   A  C  G  T\n"
    "A  5 -4 -4 -4\n"
    "C -4  5 -4 -4\n"
    "G -4 -4  5 -4\n"
    "T -4 -4 -4  5\n";
const char kNucleotidesPlain[] = "5 -4 -4 -4\n-4 5 -4 -4\n-4 -4 5 -4\n-4 -4 -4 5\n";
const char kNucleotidesLambda[] = "0.19152928339043451";

const char kBlosum62Line[] = "BLOSUM62: lambda = 0.3240321673481027\n";
const char kPam250Line[] =
    "PAM250: no lambda: root 0.007874197966307438 rejected, q[A] = -0.819; root "
    "0.02562144779973051 not settled, refinement stalled with inverse sum 20249181452222.75; "
    "root 0.08522414279764437 rejected, q[I] = -5.37; 2 more rejected roots\n";

class Tool : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir();
    ASSERT_TRUE(write_file(dir_ + "good.mat", kNucleotides));
    ASSERT_TRUE(write_file(dir_ + "plain.txt", kNucleotidesPlain));
    ASSERT_TRUE(write_file(dir_ + "ragged.mat", "   A  R\nA  1 -1\nR -1\n"));
    ASSERT_TRUE(write_file(dir_ + "zero.mat", "   A  B  C\nA  0  0  0\nB  0  5 -4\nC  0 -4  5\n"));
  }
  ToolRun run(const std::vector<std::string> &args, const std::string &input = "") {
    return run_tool(args, input, dir_);
  }
  std::string dir_;
};

struct Case {
  const char *label;
  std::vector<std::string> args;
  std::string input;
  int exit_status;
  std::string out;
  std::string err;
};

TEST_F(Tool, ExitStatusAndOutput) {
  const std::string good = std::string("good.mat: lambda = ") + kNucleotidesLambda + "\n";
  const Case cases[] = {
      {"no arguments: BLOSUM62", {}, "", 0, kBlosum62Line, ""},
      {"--list", {"--list"}, "", 0,
       "BLOSUM45\nBLOSUM50\nBLOSUM62\nBLOSUM80\nBLOSUM90\nPAM30\nPAM70\nPAM250\nDNAFULL\n", ""},
      {"no lambda: rejected roots with their letters", {"--matrix", "PAM250"}, "", 1, kPam250Line, ""},
      {"--all-letters on BLOSUM62: the X row has no positive score", {"--all-letters"}, "", 1,
       "BLOSUM62: no lambda: rejected by the screening at letter X: row has no positive score\n", ""},
      {"a file without all 20 amino acids keeps its letters", {"--matrix", "DNAFULL"}, "", 1,
       "DNAFULL: no lambda: rejected by the screening at letter B: row has no positive score\n", ""},
      {"--letters picks the nucleotides", {"--matrix", "DNAFULL", "--letters", "ACGT"}, "", 0,
       std::string("DNAFULL: lambda = ") + kNucleotidesLambda + "\n", ""},
      {"labelled and plain layouts agree", {"good.mat", "plain.txt"}, "", 0,
       good + "plain.txt: lambda = " + kNucleotidesLambda + "\n", ""},
      {"standard input", {"-"}, kNucleotides, 0,
       std::string("<stdin>: lambda = ") + kNucleotidesLambda + "\n", ""},
      {"an all-zero row: lambda flagged", {"zero.mat"}, "", 0,
       "zero.mat: lambda = 0.0099203049946896479 (warning: an all-zero row or column makes the "
       "inverse sum 1 at every lambda; this value comes from rounding, not from the matrix)\n",
       ""},
      {"bad inputs reported, the others still solved",
       {"--matrix", "PAM250", "good.mat", "missing.mat", "ragged.mat", "plain.txt"}, "", 2,
       kPam250Line + good + "plain.txt: lambda = " + kNucleotidesLambda + "\n",
       "score-lambda: missing.mat: cannot open: No such file or directory\n"
       "score-lambda: ragged.mat:3: row 'R' has 1 score; the header has 2 letters\n"},
      {"unknown built-in matrix, one per --matrix", {"-m", "NOPE", "-m", "blosum62"}, "", 2,
       kBlosum62Line,
       "score-lambda: --matrix NOPE: no built-in matrix of that name (--list names them)\n"},
      {"--matrix takes one name, files follow", {"--matrix", "BLOSUM62", "good.mat"}, "", 0,
       kBlosum62Line + good, ""},
      {"--letters asks for a missing letter", {"--letters", "ACGU", "good.mat"}, "", 2, "",
       "score-lambda: good.mat: letter 'U' asked for with --letters is not in the matrix "
       "(its letters: ACGT)\n"},
      {"a directory", {"."}, "", 2, "", "score-lambda: .: cannot read: Is a directory\n"},
      {"empty standard input", {"-"}, "", 2, "",
       "score-lambda: <stdin>: no matrix: only comments and blank lines\n"},
      {"evaluation cap", {"--max-evaluations", "10"}, "", 1,
       "BLOSUM62: no lambda: too expensive: the solve needs more evaluations than the limit: "
       "grid of 402 "
       "points over (0, 0.82382637522734758] needs about 804 evaluations, above the limit of 10\n",
       ""},
      {"evaluation cap below 1", {"--max-evaluations", "0"}, "", 2, "",
       "score-lambda: --max-evaluations must be at least 1, not 0\n"},
      {"unknown option", {"--bogus"}, "", 2, "",
       "The following argument was not expected: --bogus\nRun with --help for more information.\n"},
      {"--letters with --all-letters", {"--letters", "AR", "--all-letters"}, "", 2, "",
       "--letters excludes --all-letters\nRun with --help for more information.\n"},
      {"--plot with two matrices", {"--plot", "x.svg", "-m", "PAM30", "-m", "PAM70"}, "", 2, "",
       "score-lambda: --plot draws one matrix; 2 were given\n"},
  };
  for (const Case &c : cases) {
    ToolRun r = run(c.args, c.input);
    EXPECT_EQ(r.exit_status, c.exit_status) << c.label;
    EXPECT_EQ(r.out, c.out) << c.label;
    EXPECT_EQ(r.err, c.err) << c.label;
  }
}

TEST_F(Tool, RefusesAnInputTooLargeForAMatrix) {
  ToolRun r = run({"-"}, std::string((4 << 20) + 1, ' '));
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "score-lambda: <stdin>: larger than 4194304 bytes; not a score matrix\n");
}

TEST_F(Tool, HelpNamesTheOptions) {
  ToolRun r = run({"--help"});
  EXPECT_EQ(r.exit_status, 0);
  for (const char *option : {"--matrix", "--list", "--letters", "--all-letters", "--details",
                             "--json", "--plot", "Exit status"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST_F(Tool, DetailsGiveProbabilitiesEntropyAndExpectedScore) {
  ToolRun r = run({"--details", "good.mat"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out,
            "good.mat: lambda = 0.19152928339043451\n"
            "  search range (0, 0.30498475944637593], determinant zeros: 0\n"
            "  letter p                        q\n"
            "  A      0.24999999999999833      0.24999999999999833\n"
            "  C      0.24999999999999845      0.24999999999999845\n"
            "  G      0.24999999999999833      0.24999999999999833\n"
            "  T      0.24999999999999836      0.24999999999999836\n"
            "  relative entropy H = 0.35672385105694737 nats (0.51464373088667115 bits)\n"
            "  expected score = -1.7499999999999774\n");
}

TEST_F(Tool, DetailsListEveryRejectedRoot) {
  ToolRun r = run({"--details", "--matrix", "PAM250"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.out.find("  zeros at 0.026641151437700291, 0.087118086180478629, 0.22483297259518942\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("  root 0.25297866663946933 rejected, q[S] = -0.44997288561366711"),
            std::string::npos);
}

TEST_F(Tool, JsonCarriesTheSameResults) {
  ToolRun r = run({"--json", "--matrix", "BLOSUM62", "--matrix", "PAM250", "missing.mat"});
  EXPECT_EQ(r.exit_status, 2);
  nlohmann::json doc = nlohmann::json::parse(r.out);
  const nlohmann::json &results = doc.at("results");
  ASSERT_EQ(results.size(), 3u);

  const nlohmann::json &blosum = results[0];
  EXPECT_EQ(blosum.at("status"), "ok");
  EXPECT_EQ(blosum.at("lambda").get<double>(), std::strtod("0.3240321673481027", nullptr));
  const nlohmann::json &letters = blosum.at("probabilities");
  ASSERT_EQ(letters.size(), 20u);
  std::string order;
  double p_sum = 0;
  for (const nlohmann::json &l : letters) {
    order += l.at("letter").get<std::string>();
    p_sum += l.at("p").get<double>();
  }
  EXPECT_EQ(order, "ARNDCQEGHILKMFPSTWYV");
  EXPECT_NEAR(p_sum, 1.0, 1e-9);
  EXPECT_TRUE(blosum.at("relative_entropy").is_number());

  const nlohmann::json &pam = results[1];
  EXPECT_EQ(pam.at("status"), "no_root");
  EXPECT_TRUE(pam.at("lambda").is_null());
  ASSERT_EQ(pam.at("candidates").size(), 5u);
  EXPECT_EQ(pam.at("candidates")[0].at("letter"), "A");
  EXPECT_EQ(pam.at("candidates")[0].at("side"), "q");
  EXPECT_EQ(pam.at("candidates")[1].at("stalled"), true);

  EXPECT_EQ(results[2].at("status"), "input_error");
  EXPECT_EQ(results[2].at("error"), "missing.mat: cannot open: No such file or directory");
  EXPECT_EQ(r.err, "score-lambda: missing.mat: cannot open: No such file or directory\n");
}

TEST_F(Tool, PlotWritesAnSvgWithEscapedTitle) {
  ASSERT_TRUE(write_file(dir_ + "a<b&c.mat", kNucleotides));
  ToolRun r = run({"--plot", "out.svg", "a<b&c.mat"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  std::string svg = read_file(dir_ + "out.svg");
  EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  EXPECT_NE(svg.find("a&lt;b&amp;c.mat: inverse sum"), std::string::npos);
  EXPECT_EQ(svg.find("a<b"), std::string::npos);
  EXPECT_NE(svg.find("lambda = 0.1915</text>"), std::string::npos);
}

TEST_F(Tool, PlotNeedsASearchRange) {
  ToolRun r = run({"--plot", "out.svg", "--matrix", "DNAFULL"});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.out,
            "DNAFULL: no lambda: rejected by the screening at letter B: row has no positive score\n");
  EXPECT_EQ(r.err,
            "score-lambda: DNAFULL: cannot plot: no search range to draw (rejected by the "
            "screening: a letter's row or column lacks a positive or a negative score)\n");
  EXPECT_EQ(read_file(dir_ + "out.svg"), "");
}

}  // namespace
