// The shared object's dynamic symbol table holds exactly the entries a host
// may reach: process_array, the public score_lambda_* entries, the stages,
// the array and LU functions and the solver's globals (C++ names
// decorated). Every internal helper stays hidden.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// One line per exported symbol; a new entry is one more line here and in
// score_lambda/exports.map.
const char *const kExported[] = {
    // C entries
    "process_array",
    "score_lambda_describe_candidate",
    "score_lambda_evaluate",
    "score_lambda_joint",
    "score_lambda_solve",
    "score_lambda_solve_many",
    "score_lambda_solve_with",
    "score_lambda_statistics",
    "score_lambda_statistics_status_message",
    "score_lambda_status_message",
    "score_lambda_version",
    // stages
    "_Z16calculate_lambdaPPKdiPdS2_",  // calculate_lambda
    "_Z11Check_rangePPKd",             // Check_range
    "_Z10makematrixPPKdPPdd",          // makematrix
    "_Z9Check_detPPKdPPdd",            // Check_det
    "_Z15Locate_det_zeroPPKdPi",       // Locate_det_zero
    "_Z8Nail_detPPKdidd",              // Nail_det
    "_Z10Check_rootPPKdPPddS2_S2_",    // Check_root
    "_Z7Find_JPPPKdddPPdS2_S2_",       // Find_JP
    "_Z11Nail_lambdaPPKdiddPdS2_S2_",  // Nail_lambda
    // arrays and the fatal reporter
    "_Z6vectorii",
    "_Z7ivectorii",
    "_Z7dvectorii",
    "_Z6matrixiiii",
    "_Z7dmatrixiiii",
    "_Z9submatrixPPfiiiiii",
    "_Z12free_ivectorPiii",
    "_Z12free_dvectorPdii",
    "_Z12free_dmatrixPPdiiii",
    "_Z7nrerrorPKc",
    // LU
    "_Z6ludcmpPPdiPiS_",
    "_Z6lubksbPPdiPKiS_",
    // globals
    "Alphsize",
    "Lambda_UB",
    "r_max_m",
    "c_max_m",
};

// Names of the defined dynamic symbols of `file`, as nm lists them.
std::set<std::string> defined_dynamic_symbols(const std::string &file) {
  std::set<std::string> names;
  std::string command = "nm -D --defined-only '" + file + "'";
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::size_t space = text.rfind(' ');
    names.insert(space == std::string::npos ? text : text.substr(space + 1));
  }
  pclose(pipe);
  return names;
}

TEST(Symbols, DynamicTableHoldsExactlyTheExports) {
  std::set<std::string> got = defined_dynamic_symbols(SCORE_LAMBDA_LIBRARY_FILE);
  ASSERT_FALSE(got.empty()) << "nm listed nothing for " << SCORE_LAMBDA_LIBRARY_FILE;
  std::set<std::string> expected(std::begin(kExported), std::end(kExported));
  for (const std::string &name : got) EXPECT_EQ(expected.count(name), 1u) << "also exported: " << name;
  for (const std::string &name : expected) EXPECT_EQ(got.count(name), 1u) << "not exported: " << name;
}

}  // namespace
