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

const char kBlosum62Line[] = "BLOSUM62: lambda = 0.3240321673481027\n";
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
    ASSERT_TRUE(write_file(dir_ + "acgt.txt", "# nucleotides\nA 0.3\nC 0.2\nG 0.2  # Gly\nT 0.3\n"));
    ASSERT_TRUE(write_file(dir_ + "acg.txt", "A 0.3\nC 0.2\nG 0.5\n"));
    ASSERT_TRUE(write_file(dir_ + "bad.txt", "A 0.3\nC\n"));
  }
  ToolRun run(const std::vector<std::string> &args) { return run_tool(args, "", dir_); }
  std::string dir_;
};

TEST_F(Background, AddsLambdaKAndHToEveryMatrix) {
  struct Case {
    const char *label;
    std::vector<std::string> args;
    int exit_status;
    std::string out;
    std::string err;
  };
  const std::string acgt = "acgt.mat: lambda = 0.19152928339043451\n";
  const std::string pam250 = "PAM250: no lambda: root 0.007874197966307438 rejected, q[A] = -0.819; "
                             "root 0.02562144779973051 not settled, refinement stalled with inverse "
                             "sum 20249181452222.75; root 0.08522414279764437 rejected, q[I] = "
                             "-5.37; 2 more rejected roots\n";
  const Case cases[] = {
      {"robinson on BLOSUM62", {"--background", "robinson", "-m", "BLOSUM62"}, 0,
       std::string(kBlosum62Line) + kBlosum62Robinson, ""},
      {"a file, matched by letter", {"--background", "acgt.txt", "acgt.mat"}, 0,
       acgt + "  background acgt.txt: lambda = 0.18017429937012214, K = 0.16258153729879635, "
              "H = 0.31719493365268159 nats\n", ""},
      {"implied for a matrix without lambda", {"--background", "implied", "-m", "PAM250"}, 1,
       pam250 + "  background implied: not available: the matrix implies no lambda, so no "
                "background\n", ""},
      {"uniform with a positive expected score", {"--background", "uniform", "positive.mat"}, 1,
       "positive.mat: no lambda: the implied probabilities never sum to 1 for λ in "
       "(0, 0.25415396620531328]\n"
       "  background uniform: no lambda: expected score 1 is not negative\n", ""},
      {"a letter missing from the file, the next matrix still done",
       {"--background", "acg.txt", "acgt.mat", "-m", "BLOSUM62"}, 2, kBlosum62Line + acgt,
       "score-lambda: BLOSUM62: background acg.txt: no frequency for letter R\n"
       "score-lambda: acgt.mat: background acg.txt: no frequency for letter T\n"},
      {"a matrix without letters", {"--background", "acgt.txt", "plain.txt"}, 2,
       "plain.txt: no lambda: the implied probabilities never sum to 1 for λ in "
       "(0, 0.15249237972318797]\n",
       "score-lambda: plain.txt: background acgt.txt: the matrix has no letter names to match "
       "the table's\n"},
      {"frequencies that do not sum to 1",
       {"--background", "robinson", "acgt.mat", "--letters", "ACGT"}, 2, acgt,
       "score-lambda: acgt.mat: background robinson: frequencies p sum to 0.22947999999999999, "
       "not to 1 within 0.001\n"},
      {"no such background", {"--background", "nosuch", "-m", "BLOSUM62"}, 2, "",
       "score-lambda: --background nosuch: cannot open: No such file or directory (not a file, "
       "nor uniform, implied or one of: robinson)\n"},
      {"a malformed file", {"--background", "bad.txt"}, 2, "",
       "score-lambda: --background bad.txt:2: expected a letter and its frequency, found 1 "
       "fields\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    ToolRun r = run(c.args);
    EXPECT_EQ(r.exit_status, c.exit_status);
    EXPECT_EQ(r.out, c.out);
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

TEST_F(Background, WithoutTheOptionNothingChanges) {
  ToolRun r = run({"-m", "BLOSUM62", "--json"});
  EXPECT_EQ(nlohmann::json::parse(r.out)["results"][0].count("statistics"), 0u);
  EXPECT_EQ(run({"-m", "BLOSUM62"}).out, kBlosum62Line);
}

}  // namespace
