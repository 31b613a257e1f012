// score-lambda --score S --search-space M,N: the bit score and E-value of a
// raw score under the lambda and K of the background, in text, --json and
// --tsv, against values worked out by hand.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "run_tool.hpp"

namespace {

// +1 on the diagonal, -1 off it. Under uniform letters (the default
// background of letters other than the 20 amino acids) a pair scores +1 with probability 1/4 and -1
// with 3/4, a walk whose figures are closed forms: exp(lambda) = 3, so
// lambda = ln 3, and K = (3/4 - 1/4)^2 / (3/4) = 1/3. So E = (1/3) m n 3^-S
// and S' = (S ln 3 + ln 3) / ln 2 = (S + 1) log2 3.
const char kPlusMinusOne[] =
    "   A  C  G  T\n"
    "A  1 -1 -1 -1\n"
    "C -1  1 -1 -1\n"
    "G -1 -1  1 -1\n"
    "T -1 -1 -1  1\n";

constexpr double kLog2Of3 = 1.5849625007211561815;
// K comes from a series summed to 1e-12 and lambda from Newton's method to
// 1e-15; the figures from them are that close to the closed forms.
constexpr double kRelative = 1e-11;

class ToolEvalue : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir();
    ASSERT_TRUE(write_file(dir_ + "pm1.mat", kPlusMinusOne));
  }
  ToolRun run(const std::vector<std::string> &args) { return run_tool(args, "", dir_); }
  std::string dir_;
};

// The fields of the one data row of a --tsv output, by column name.
std::vector<std::pair<std::string, std::string>> tsv_fields(const std::string &out) {
  std::istringstream lines(out);
  std::string header, row;
  std::getline(lines, header);
  std::getline(lines, row);
  std::vector<std::pair<std::string, std::string>> fields;
  std::istringstream names(header), values(row);
  for (std::string name, value; std::getline(names, name, '\t');) {
    std::getline(values, value, '\t');
    fields.emplace_back(name, value);
  }
  return fields;
}

std::string field(const std::vector<std::pair<std::string, std::string>> &fields,
                  const std::string &name) {
  for (const auto &f : fields)
    if (f.first == name) return f.second;
  ADD_FAILURE() << "no column " << name;
  return "";
}

TEST_F(ToolEvalue, MatchesHandComputedValues) {
  const struct {
    const char *label;
    std::vector<std::string> args;
    double bits, evalue;
  } cases[] = {
      {"S = 4 in 81 x 81: E = 6561 / 3 / 81", {"--score", "4", "--search-space", "81,81"},
       5 * kLog2Of3, 27},
      {"S = 0: E = K m n", {"--score", "0", "--search-space", "3,5"}, kLog2Of3, 5},
      {"S = -1: E = m n", {"--score", "-1", "--search-space", "10,10"}, 0, 100},
      {"S = 2.5 in 1e3 x 1e6", {"--score", "2.5", "--search-space", "1e3,1e6"},
       3.5 * kLog2Of3, 1e9 / 3 / std::pow(3.0, 2.5)},
      {"--background uniform is the same",
       {"--background", "uniform", "--score", "4", "--search-space", "81,81"}, 5 * kLog2Of3, 27},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--tsv", "pm1.mat"});
    ToolRun r = run(args);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    auto fields = tsv_fields(r.out);
    EXPECT_NEAR(std::stod(field(fields, "K")), 1.0 / 3, kRelative);
    EXPECT_NEAR(std::stod(field(fields, "bit_score")), c.bits, kRelative * 10);
    EXPECT_NEAR(std::stod(field(fields, "evalue")), c.evalue, kRelative * c.evalue);
  }
}

// One line after the background's, in the text output; without
// --background the default background of the matrix's letters gives lambda
// and K, as it does for a matrix without a lambda.
TEST_F(ToolEvalue, TextLineFollowsTheBackgroundLine) {
  ToolRun r = run({"--score", "4", "--search-space", "81,81", "pm1.mat"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_NE(r.out.find("\n  default background uniform: lambda = 1.0986122886681098, K = "
                       "0.33333333333334975, H = 0.549306144334055 nats\n"
                       "  score 4 in 81 x 81 letters: 7.9248125036057102 bits, E-value = "
                       "27.000000000001322\n"),
            std::string::npos)
      << r.out;

  const std::string blosum62 =
      "  score 50 in 300 x 1000000 letters: 25.812918682708236 bits, E-value = "
      "5.0893047286286839\n";
  ToolRun robinson = run({"--background", "robinson", "--score", "50", "--search-space",
                          "300,1000000", "-m", "BLOSUM62"});
  EXPECT_EQ(robinson.exit_status, 0);
  EXPECT_NE(robinson.out.find("\n  background robinson: lambda = 0.31760595763580218, K = "
                              "0.13374049981460523, H = 0.40121452449747269 nats\n" + blosum62),
            std::string::npos)
      << robinson.out;
  // The 20 amino acids' default background is robinson: the same figures.
  ToolRun by_default = run({"--score", "50", "--search-space", "300,1000000", "-m", "BLOSUM62"});
  EXPECT_EQ(by_default.exit_status, 0);
  EXPECT_NE(by_default.out.find("\n  default background robinson: lambda = 0.31760595763580218, "
                                "K = 0.13374049981460523, H = 0.40121452449747269 nats\n" +
                                blosum62),
            std::string::npos)
      << by_default.out;
}

TEST_F(ToolEvalue, JsonAndTsvCarryTheFigures) {
  ToolRun r = run({"--background", "implied", "--score", "4", "--search-space", "81,81", "--json",
                   "pm1.mat", "-m", "PAM250"});
  EXPECT_EQ(r.exit_status, 1);
  nlohmann::json results = nlohmann::json::parse(r.out)["results"];
  ASSERT_EQ(results.size(), 2u);
  // -m matrices come before the files.
  const nlohmann::json &none = results[0]["score"], &found = results[1]["score"];
  EXPECT_EQ(found["score"], 4);
  EXPECT_EQ(found["m"], 81);
  EXPECT_EQ(found["n"], 81);
  EXPECT_NEAR(found["bit_score"].get<double>(), 5 * kLog2Of3, kRelative * 10);
  EXPECT_NEAR(found["evalue"].get<double>(), 27, kRelative * 27);
  EXPECT_FALSE(found.contains("reason"));
  EXPECT_TRUE(none["bit_score"].is_null() && none["evalue"].is_null());
  EXPECT_EQ(none["reason"],
            "background implied: the matrix implies no lambda, so no background");

  ToolRun tsv = run({"--score", "4", "--search-space", "81,81", "--tsv", "pm1.mat", "nosuch"});
  EXPECT_EQ(tsv.exit_status, 2);
  std::istringstream lines(tsv.out);
  std::string header, row, error_row;
  std::getline(lines, header);
  std::getline(lines, row);
  std::getline(lines, error_row);
  EXPECT_EQ(header.substr(header.find("\tbackground\t")),
            "\tbackground\tbackground_status\tbackground_lambda\tK\tbackground_H\t"
            "background_source\tscore\tm\tn\tbit_score\tevalue");
  for (const std::string &line : {header, row, error_row})
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 18) << line;
  EXPECT_EQ(row.substr(row.find("\t4\t")), "\t4\t81\t81\t7.9248125036057102\t27.000000000001322");
}

// Without K, or without a lambda under the background, no figures.
TEST_F(ToolEvalue, NoFiguresWithoutLambdaAndK) {
  ASSERT_TRUE(write_file(dir_ + "irrational.txt", "1 -1.4142135623730951\n-1.4142135623730951 1\n"));
  ToolRun r = run({"--score", "3", "--search-space", "10,10", "irrational.txt"});
  EXPECT_NE(r.out.find("  score 3: no E-value: K not available under background uniform\n"),
            std::string::npos)
      << r.out;
  ToolRun pam = run(
      {"--background", "implied", "--score", "3", "--search-space", "10,10", "-m", "PAM250"});
  EXPECT_EQ(pam.exit_status, 1);
  EXPECT_NE(pam.out.find("  score 3: no E-value: background implied: the matrix implies no "
                         "lambda, so no background\n"),
            std::string::npos)
      << pam.out;
}

TEST_F(ToolEvalue, RefusesBadOptions) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--score", "5"}, "--score requires --search-space\nRun with --help for more information.\n"},
      {{"--search-space", "1,2"},
       "--search-space requires --score\nRun with --help for more information.\n"},
      {{"--score", "5", "--search-space", "300"},
       "score-lambda: --search-space 300: give the two sequence lengths M,N in letters, "
       "positive numbers (300,1000000)\n"},
      {{"--score", "5", "--search-space", "0,300"},
       "score-lambda: --search-space 0,300: give the two sequence lengths M,N in letters, "
       "positive numbers (300,1000000)\n"},
      {{"--score", "5", "--search-space", "3,4,5"},
       "score-lambda: --search-space 3,4,5: give the two sequence lengths M,N in letters, "
       "positive numbers (300,1000000)\n"},
      {{"--score", "inf", "--search-space", "3,4"}, "score-lambda: --score inf: not a finite number\n"},
  };
  for (const auto &c : cases) {
    ToolRun r = run(c.args);
    EXPECT_EQ(r.exit_status, 2) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
