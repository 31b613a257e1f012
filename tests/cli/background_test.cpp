// score-lambda --background: lambda, K and H for a background beside the
// implied lambda, in the text, --details and --json outputs.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "run_tool.hpp"

namespace {

const char kNucleotides[] =
    "   A  C  G  T\n"
    "A  5 -4 -4 -4\n"
    "C -4  5 -4 -4\n"
    "G -4 -4  5 -4\n"
    "T -4 -4 -4  5\n";

const char kBlosum62Robinson[] =
    "  background robinson: lambda = 0.31760595763580218, K = 0.13374049981461211, "
    "H = 0.40121452449747269 nats\n";

class Background : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir();
    ASSERT_TRUE(write_file(dir_ + "acgt.mat", kNucleotides));
    ASSERT_TRUE(write_file(dir_ + "plain.txt", "5 -4\n-4 5\n"));
    ASSERT_TRUE(write_file(dir_ + "positive.mat", "   A  B\nA  3 -1\nB -1  3\n"));
    ASSERT_TRUE(write_file(dir_ + "zero.mat", "   A  B  C\nA  0  0  0\nB  0  5 -4\nC  0 -4  5\n"));
    ASSERT_TRUE(write_file(dir_ + "acgt.txt", "# nucleotides\nA 0.3\nC 0.2\nG 0.2  # Gly\nT 0.3\n"));
    ASSERT_TRUE(write_file(dir_ + "acg.txt", "A 0.3\nC 0.2\nG 0.5\n"));
    ASSERT_TRUE(write_file(dir_ + "bad.txt", "A 0.3\nC\n"));
    ASSERT_TRUE(write_file(dir_ + "percent.txt", "a 30\nc 20\ng 20\nt 30\n"));
  }
  ToolRun run(const std::vector<std::string> &args) { return run_tool(args, "", dir_); }
  std::string dir_;
};

// The lines of `out` that --background adds (one starting "  background ",
// and its --details lines, indented further), or, with `keep` false, all
// the others.
std::string background_lines(const std::string &out, bool keep = true) {
  std::string kept;
  bool in_background = false;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    end = end == std::string::npos ? out.size() : end + 1;
    std::string line = out.substr(at, end - at);
    in_background = line.rfind("  background ", 0) == 0 ||
                    (in_background && line.rfind("    ", 0) == 0);
    if (in_background == keep) kept += line;
    at = end;
  }
  return kept;
}

TEST_F(Background, AddsLambdaKAndHToEveryMatrix) {
  struct Case {
    const char *label;
    std::vector<std::string> args;
    int exit_status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"robinson on BLOSUM62", {"--background", "robinson", "-m", "BLOSUM62"}, 0,
       kBlosum62Robinson, ""},
      {"a file, matched by letter", {"--background", "acgt.txt", "acgt.mat"}, 0,
       "  background acgt.txt: lambda = 0.18017429937012214, K = 0.16258153729879635, "
              "H = 0.31719493365268159 nats\n", ""},
      {"implied for a matrix without lambda", {"--background", "implied", "-m", "PAM250"}, 1,
       "  background implied: not available: the matrix implies no lambda, so no "
                "background\n", ""},
      {"implied for an undetermined lambda", {"--background", "implied", "zero.mat"}, 1,
       "  background implied: not available: the matrix implies no lambda, so no "
                "background\n", ""},
      {"uniform with a positive expected score", {"--background", "uniform", "positive.mat"}, 1,
       "  background uniform: no lambda: expected score 1 is not negative\n", ""},
      {"a letter missing from the file, the next matrix still done",
       {"--background", "acg.txt", "acgt.mat", "-m", "BLOSUM62"}, 2, "",
       "score-lambda: BLOSUM62: background acg.txt: no frequency for letter 'R'\n"
       "score-lambda: acgt.mat: background acg.txt: no frequency for letter 'T'\n"},
      {"a matrix without letters", {"--background", "acgt.txt", "plain.txt"}, 2, "",
       "score-lambda: plain.txt: background acgt.txt: the matrix has no letter names to match "
       "the table's\n"},
      {"a named table on other letters",
       {"--background", "robinson", "acgt.mat", "--letters", "ACGT"}, 2, "",
       "score-lambda: acgt.mat: background robinson: it is for the 20 amino acids "
       "ARNDCQEGHILKMFPSTWYV, not for the letters ACGT\n"},
      {"a table in percent, said so", {"--background", "percent.txt", "acgt.mat"}, 0,
       "  background percent.txt: lambda = 0.18017429937012214, K = 0.16258153729879635, "
       "H = 0.31719493365268159 nats\n"
       "    frequencies read as percent (they sum to 100), divided by 100\n", ""},
      // With q uniform, each row's sum of q_j exp(lambda s_ij) is the same
      // here, so p has no say: the lambda of the uniform background, to
      // rounding (0.19152928339043451 from the matrix's own solve).
      {"p and q apart", {"--background", "acgt.txt", "--subject-background", "uniform", "acgt.mat"},
       0, "  background acgt.txt, subject uniform: lambda = 0.19152928339043096, K = "
       "0.17552888917129014, H = 0.35672385105693055 nats\n", ""},
      {"no such background", {"--background", "nosuch", "-m", "BLOSUM62"}, 2, "",
       "score-lambda: --background nosuch: cannot open: No such file or directory (not a file, "
       "nor one of the named backgrounds: uniform, implied, robinson)\n"},
      {"no such subject background", {"--background", "uniform", "--subject-background", "nosuch"},
       2, "",
       "score-lambda: --subject-background nosuch: cannot open: No such file or directory (not a "
       "file, nor one of the named backgrounds: uniform, implied, robinson)\n"},
      {"a malformed file", {"--background", "bad.txt"}, 2, "",
       "score-lambda: --background bad.txt:2: expected a letter and its frequency, found 1 "
       "field\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    ToolRun r = run(c.args);
    EXPECT_EQ(r.exit_status, c.exit_status);
    EXPECT_EQ(background_lines(r.out), c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(Background, DetailsGiveTheSeriesAndTheLattice) {
  ToolRun r = run({"--background", "robinson", "-m", "BLOSUM62", "--details"});
  EXPECT_EQ(r.exit_status, 0);
  std::string tail = std::string(kBlosum62Robinson) +
                     "    H = 0.57883020482512737 bits, expected score = -0.95212416980000003, "
                     "lattice span = 1\n"
                     "    sigma = 1.5398581940202809 from 286 terms, the rest at most 9.6e-13\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

TEST_F(Background, JsonCarriesTheFigures) {
  ToolRun r = run({"--background", "robinson", "-m", "BLOSUM62", "-m", "PAM250", "--json"});
  EXPECT_EQ(r.exit_status, 1);
  nlohmann::json results = nlohmann::json::parse(r.out)["results"];
  ASSERT_EQ(results.size(), 2u);
  const nlohmann::json &s = results[0]["statistics"];
  EXPECT_EQ(s["background"], "robinson");
  EXPECT_EQ(s["status"], "ok");
  EXPECT_NEAR(s["lambda"].get<double>(), 0.3176, 0.00005);
  EXPECT_NEAR(s["k"].get<double>(), 0.134, 0.0005);
  EXPECT_NEAR(s["relative_entropy"].get<double>(), 0.401, 0.0005);
  EXPECT_EQ(s["delta"], 1.0);
  EXPECT_EQ(s["sigma_terms"], 286);
  // PAM250 has no implied lambda but does have figures for this background.
  EXPECT_EQ(results[1]["status"], "no_root");
  EXPECT_EQ(results[1]["statistics"]["status"], "ok");
}

TEST_F(Background, TsvAddsItsColumns) {
  ToolRun r = run({"--background", "robinson", "-m", "BLOSUM62", "--tsv", "nosuch.mat"});
  EXPECT_EQ(r.exit_status, 2);
  const std::string header = r.out.substr(0, r.out.find('\n'));
  EXPECT_EQ(header.substr(header.find("\treason")),
            "\treason\tbackground\tbackground_status\tbackground_lambda\tK\tbackground_H");
  EXPECT_NE(r.out.find("\trobinson\tok\t0.31760595763580218\t0.13374049981461211\t"
                       "0.40121452449747269\n"),
            std::string::npos)
      << r.out;
  // The row of an unreadable input has every column, empty.
  EXPECT_NE(r.out.find("\tinput_error\t"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(r.out.rfind("\n", r.out.size() - 2)).find("\t\t\t\t\t\n"),
            r.out.substr(r.out.rfind("\n", r.out.size() - 2)).size() - 6);
}

TEST_F(Background, WithoutTheOptionNothingChanges) {
  ToolRun r = run({"-m", "BLOSUM62", "--json"});
  EXPECT_EQ(nlohmann::json::parse(r.out)["results"][0].count("statistics"), 0u);
  for (const char *name : {"BLOSUM62", "PAM250"}) {
    SCOPED_TRACE(name);
    std::string with = run({"--background", "robinson", "-m", name, "--details"}).out;
    EXPECT_EQ(run({"-m", name, "--details"}).out, background_lines(with, false));
  }
}

}  // namespace
