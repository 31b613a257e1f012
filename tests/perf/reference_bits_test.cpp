// Every result recorded before the speed work comes out with the same bits:
// lambda of each bundled and synthetic matrix, and the determinant, inverse
// sum, flag and letter probabilities at four points of its search range
// (and at a fixed lambda for the bundled ones). The bundled matrices go
// through process_array, which must print its result line.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "reference_cases.hpp"

namespace {

using score_lambda_perf::ReferenceCase;

const std::string kMatrixDir = std::string(SCORE_LAMBDA_SOURCE_DIR) + "/data/matrices";
const std::string kReferenceFile =
    std::string(SCORE_LAMBDA_SOURCE_DIR) + "/tests/perf/data/reference_bits.txt";

// Recorded lines by case name, in file order.
std::map<std::string, std::vector<std::string>> recorded_lines() {
  std::map<std::string, std::vector<std::string>> lines;
  std::ifstream in(kReferenceFile);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    lines[line.substr(0, line.find(' '))].push_back(line);
  }
  return lines;
}

const std::vector<ReferenceCase> &all_cases() {
  static const std::vector<ReferenceCase> cases = score_lambda_perf::reference_cases(kMatrixDir);
  return cases;
}

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  for (const ReferenceCase &c : all_cases()) names.push_back(c.name);
  return names;
}

TEST(ReferenceBits, FileListsExactlyTheCases) {
  std::map<std::string, std::vector<std::string>> recorded = recorded_lines();
  ASSERT_FALSE(recorded.empty()) << "cannot read " << kReferenceFile;
  for (const ReferenceCase &c : all_cases()) {
    EXPECT_FALSE(c.scores.empty()) << c.name << ": matrix not readable";
    EXPECT_EQ(recorded.count(c.name), 1u) << c.name << " not recorded";
  }
  EXPECT_EQ(recorded.size(), all_cases().size());
}

class ReferenceBitsCase : public ::testing::TestWithParam<std::string> {};

TEST_P(ReferenceBitsCase, SameBitsAsRecorded) {
  ReferenceCase c;
  for (const ReferenceCase &candidate : all_cases())
    if (candidate.name == GetParam()) c = candidate;
  ASSERT_FALSE(c.scores.empty());
  std::vector<std::string> expected = recorded_lines()[c.name];
  testing::internal::CaptureStdout();
  std::vector<std::string> actual = score_lambda_perf::reference_lines(c);
  std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t k = 0; k < actual.size(); k++) EXPECT_EQ(actual[k], expected[k]);

  // "NAME lambda HEX DECIMAL": the entry point prints the returned lambda.
  std::string hex = expected[0].substr(c.name.size() + sizeof " lambda");
  char line[64] = "";
  if (c.bundled)
    std::snprintf(line, sizeof line, "Calculated Lambda: %lf\n", std::strtod(hex.c_str(), nullptr));
  EXPECT_EQ(printed, line);
}

// Test names may hold only letters, digits and underscores.
std::string test_name(const ::testing::TestParamInfo<std::string> &info) {
  std::string name = info.param;
  for (char &ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Recorded, ReferenceBitsCase, ::testing::ValuesIn(case_names()),
                         test_name);

}  // namespace
