// score-lambda --gap-open --gap-extend: the gapped figures in the text,
// --json and --tsv outputs, the regime verdict, and the options' checks.
// Small runs: a work limit stops each after its first batches.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "run_tool.hpp"

namespace {

const std::vector<std::string> kQuick = {"--max-cells", "1", "--precision", "0.5"};

std::vector<std::string> with_quick(std::vector<std::string> args) {
  args.insert(args.end(), kQuick.begin(), kQuick.end());
  return args;
}

TEST(ToolGapped, AddsGappedLambdaAndKWithTheirErrors) {
  ToolRun r = run_tool(with_quick({"-m", "BLOSUM62", "--gap-open", "11", "--gap-extend", "1"}));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("  gapped 11/1, background robinson: lambda = 0.2"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(" +- "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("islands with peak >= "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(", seed 1\n"), std::string::npos) << r.out;
}

// --gapped-estimator fit: the figures come from the drift fit below the
// cutoff, which --json names; 4 batches are too few groups for its errors
// to stop the run, so the work limit does.
TEST(ToolGapped, TheEstimatorOptionPicksTheDriftFit) {
  ToolRun r = run_tool(with_quick({"-m", "BLOSUM62", "--gap-open", "11", "--gap-extend", "1",
                                   "--gapped-estimator", "fit", "--json"}));
  ASSERT_EQ(r.exit_status, 0) << r.err;
  nlohmann::json g = nlohmann::json::parse(r.out).at("results")[0].at("gapped");
  EXPECT_EQ(g.at("estimator"), "fit");
  EXPECT_LT(g.at("fit_cutoff").get<double>(), g.at("cutoff").get<double>());
  EXPECT_EQ(g.at("status"), "limit_reached");
  ToolRun count = run_tool(with_quick({"-m", "BLOSUM62", "--gap-open", "11", "--gap-extend", "1",
                                       "--json"}));
  nlohmann::json c = nlohmann::json::parse(count.out).at("results")[0].at("gapped");
  EXPECT_EQ(c.at("estimator"), "count");
  EXPECT_TRUE(c.at("fit_cutoff").is_null());
}

// --gapped-estimator split: lambda from level splitting's replicates, whose
// number and cells the text and --json report; K from the tables.
TEST(ToolGapped, TheEstimatorOptionPicksLevelSplitting) {
  const std::vector<std::string> args = {"-m", "BLOSUM62", "--gap-open", "11", "--gap-extend",
                                         "1", "--gapped-estimator", "split", "--max-cells",
                                         "400000000", "--precision", "0.02"};
  ToolRun text = run_tool(args);
  ASSERT_EQ(text.exit_status, 0) << text.err;
  EXPECT_NE(text.out.find("    lambda by level splitting: "), std::string::npos) << text.out;
  std::vector<std::string> json_args = args;
  json_args.push_back("--json");
  ToolRun r = run_tool(json_args);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  nlohmann::json g = nlohmann::json::parse(r.out).at("results")[0].at("gapped");
  EXPECT_EQ(g.at("estimator"), "split");
  EXPECT_EQ(g.at("status"), "ok") << g.at("message");
  EXPECT_GE(g.at("replicates").get<long long>(), 16);
  EXPECT_GT(g.at("split_cells").get<long long>(), 0);
  EXPECT_LT(g.at("split_cells").get<long long>(), g.at("cells").get<long long>());
  EXPECT_NEAR(g.at("lambda").get<double>(), 0.267, 4 * g.at("lambda_error").get<double>());
}

// A nucleotide matrix of +1 / -3 (lambda near 1.3, so small tables): the
// default background is uniform, and the --json figures are the --tsv ones.
TEST(ToolGapped, JsonAndTsvCarryTheSameFigures) {
  const std::string dir = make_temp_dir();
  ASSERT_TRUE(write_file(dir + "dna.mat",
                         "   A  C  G  T\nA  1 -3 -3 -3\nC -3  1 -3 -3\nG -3 -3  1 -3\n"
                         "T -3 -3 -3  1\n"));
  const std::vector<std::string> args = {"dna.mat", "--gap-open", "5", "--gap-extend", "2",
                                         "--seed", "7", "--max-cells", "200000000",
                                         "--precision", "0.05"};
  std::vector<std::string> json_args = args, tsv_args = args;
  json_args.push_back("--json");
  tsv_args.push_back("--tsv");
  ToolRun json = run_tool(json_args, "", dir);
  ASSERT_EQ(json.exit_status, 0) << json.err;
  nlohmann::json g = nlohmann::json::parse(json.out).at("results")[0].at("gapped");
  EXPECT_EQ(g.at("background"), "uniform");
  EXPECT_EQ(g.at("status"), "limit_reached");  // 5 % is out of reach of the limit
  EXPECT_EQ(g.at("seed"), 7);
  EXPECT_NEAR(g.at("lambda").get<double>(), 1.32, 0.2);
  EXPECT_GT(g.at("k_error").get<double>(), 0);
  EXPECT_LT(g.at("lambda").get<double>(), g.at("ungapped_lambda").get<double>());
  ToolRun tsv = run_tool(tsv_args, "", dir);
  ASSERT_EQ(tsv.exit_status, 0) << tsv.err;
  EXPECT_NE(tsv.out.find("\tgapped_background\tgap_open\tgap_extend\tgapped_status\tgapped_lambda"),
            std::string::npos)
      << tsv.out;
  char lambda[64];
  std::snprintf(lambda, sizeof lambda, "%.17g", g.at("lambda").get<double>());
  EXPECT_NE(tsv.out.find(std::string("\tuniform\t5\t2\tlimit_reached\t") + lambda + "\t"),
            std::string::npos)
      << tsv.out;
}

// --score with gap costs: a second line, JSON object and pair of --tsv
// columns carry the bit score and E-value under the gapped lambda and K,
// S' = (lambda S - ln K) / ln 2 and E = K m n exp(-lambda S), worked out
// here from the figures the --json output gives.
TEST(ToolGapped, ScoreUnderTheGappedFigures) {
  const std::vector<std::string> args =
      with_quick({"-m", "BLOSUM62", "--gap-open", "11", "--gap-extend", "1", "--score", "40",
                  "--search-space", "300,1e6"});
  std::vector<std::string> json_args = args, tsv_args = args;
  json_args.push_back("--json");
  tsv_args.push_back("--tsv");
  ToolRun json = run_tool(json_args);
  ASSERT_EQ(json.exit_status, 0) << json.err;
  const nlohmann::json result = nlohmann::json::parse(json.out).at("results")[0];
  const double lambda = result.at("gapped").at("lambda"), k = result.at("gapped").at("k");
  const double bits = (lambda * 40 - std::log(k)) / std::log(2.0);
  const double evalue = k * 300 * 1e6 * std::exp(-lambda * 40);
  const nlohmann::json &score = result.at("gapped_score");
  EXPECT_NEAR(score.at("bit_score").get<double>(), bits, 1e-12 * bits);
  EXPECT_NEAR(score.at("evalue").get<double>(), evalue, 1e-12 * evalue);
  // The ungapped figures stay beside them, under the default background.
  EXPECT_NE(score.at("evalue"), result.at("score").at("evalue"));

  char expected[128];
  std::snprintf(expected, sizeof expected, "\t%.17g\t%.17g\n",
                score.at("bit_score").get<double>(), score.at("evalue").get<double>());
  ToolRun tsv = run_tool(tsv_args);
  ASSERT_EQ(tsv.exit_status, 0) << tsv.err;
  EXPECT_NE(tsv.out.find("\tbit_score\tevalue\tgapped_bit_score\tgapped_evalue\n"),
            std::string::npos)
      << tsv.out;
  EXPECT_NE(tsv.out.find(expected), std::string::npos) << tsv.out;

  ToolRun text = run_tool(args);
  EXPECT_NE(text.out.find("  gapped score 40 in 300 x 1000000 letters: "), std::string::npos)
      << text.out;
}

TEST(ToolGapped, SaysWhenTheScoringIsNotLocal) {
  ToolRun r = run_tool(with_quick({"-m", "BLOSUM62", "--gap-open", "5", "--gap-extend", "1"}));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.out.find("  gapped 5/1, background robinson: not local: the mean best score grows"),
            std::string::npos)
      << r.out;
}

// A limit that stops the run below the cutoff the figures need (8/1 after
// its first batches) keeps the figures, flags them in every output, gives
// no E-value from them and exits 1; --max-seconds stops a run on time.
TEST(ToolGapped, FlagsFiguresBelowTheCutoffTheyNeed) {
  const std::vector<std::string> low = {"-m",      "BLOSUM62",    "--gap-open", "8",
                                        "--gap-extend", "1",     "--max-cells", "1",
                                        "--precision", "0.001", "--threads",  "2"};
  std::vector<std::string> text_args = low;
  text_args.insert(text_args.end(), {"--score", "60", "--search-space", "300,1e6"});
  ToolRun text = run_tool(text_args);
  EXPECT_EQ(text.exit_status, 1) << text.err;
  EXPECT_NE(text.out.find(" (unreliable: limit reached at lambda c = "), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("  gapped score 60: no E-value: gapped lambda and K unreliable"),
            std::string::npos)
      << text.out;
  std::vector<std::string> json_args = low, tsv_args = low;
  json_args.push_back("--json");
  tsv_args.push_back("--tsv");
  ToolRun json = run_tool(json_args);
  EXPECT_EQ(json.exit_status, 1) << json.err;
  nlohmann::json g = nlohmann::json::parse(json.out).at("results")[0].at("gapped");
  EXPECT_EQ(g.at("status"), "limit_reached");
  EXPECT_EQ(g.at("cutoff_low"), true);
  EXPECT_GT(g.at("cutoff_needed").get<double>(), g.at("cutoff").get<double>());
  EXPECT_LT(g.at("cutoff_scale").get<double>(), 0.9 * 11);
  ToolRun tsv = run_tool(tsv_args);
  EXPECT_EQ(tsv.exit_status, 1) << tsv.err;
  EXPECT_NE(tsv.out.find("\tgapped_cells\tgapped_cutoff_scale\tgapped_cutoff_low\tgapped_H\t"
                         "gapped_H_se\n"),
            std::string::npos)
      << tsv.out;
  EXPECT_NE(tsv.out.find("\tyes\t"), std::string::npos) << tsv.out;

  const std::string dir = make_temp_dir();
  ASSERT_TRUE(write_file(dir + "dna.mat",
                         "   A  C  G  T\nA  1 -3 -3 -3\nC -3  1 -3 -3\nG -3 -3  1 -3\n"
                         "T -3 -3 -3  1\n"));
  ToolRun timed = run_tool({"dna.mat", "--gap-open", "5", "--gap-extend", "2", "--max-seconds",
                            "0.001", "--precision", "0.0001", "--json"},
                           "", dir);
  nlohmann::json t = nlohmann::json::parse(timed.out).at("results")[0].at("gapped");
  EXPECT_EQ(t.at("status"), "limit_reached") << timed.out;
  EXPECT_NE(t.at("message").get<std::string>().find("time limit reached"), std::string::npos)
      << timed.out;
}

TEST(ToolGapped, RefusesCostsAndOptionsItCannotUse) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char *err;
  } cases[] = {
      {{"--gap-open", "11", "--max-cells", "1"}, 2, "--gap-open requires --gap-extend"},
      {with_quick({"--gap-open", "11", "--gap-extend", "0.5"}), 2, "gap extension cost is 0.5"},
      {{"--gap-open", "11", "--gap-extend", "1", "--precision", "0"}, 2,
       "--precision must be positive"},
      {{"--gap-open", "11", "--gap-extend", "1", "--max-seconds", "-1"}, 2,
       "--max-seconds must be 0 or more"},
      {{"--gap-open", "11", "--gap-extend", "1", "--gapped-estimator", "plain"}, 2,
       "--gapped-estimator: plain not in {count,fit,split}"},
  };
  for (const Case &c : cases) {
    ToolRun r = run_tool(c.args);
    EXPECT_EQ(r.exit_status, c.status) << c.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

}  // namespace
