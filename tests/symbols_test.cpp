// The shared object's dynamic symbol table holds exactly the entries a host
// may reach: process_array, the public score_lambda_* entries, the stages,
// the array and LU functions and the solver's globals (C++ names
// decorated). Every internal helper stays hidden.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// One line per exported symbol, as `nm -D -C` shows it: the C++ entries
// with their whole signature, so that a parameter's type that drifts from
// the declared one (an added const, say) fails here and not at a host's
// link. A new entry is one more line here and in score_lambda/exports.map.
const char *const kExported[] = {
    // C entries
    "process_array",
    "score_lambda_background_fit",
    "score_lambda_background_free",
    "score_lambda_background_names",
    "score_lambda_bit_score",
    "score_lambda_describe_candidate",
    "score_lambda_evalue",
    "score_lambda_evaluate",
    "score_lambda_joint",
    "score_lambda_matrix_free",
    "score_lambda_parse_background",
    "score_lambda_parse_matrix",
    "score_lambda_read_background",
    "score_lambda_read_matrix_file",
    "score_lambda_solve",
    "score_lambda_solve_many",
    "score_lambda_solve_with",
    "score_lambda_statistics",
    "score_lambda_statistics_status_message",
    "score_lambda_gapped_statistics",
    "score_lambda_gapped_status_message",
    "score_lambda_status_message",
    "score_lambda_version",
    // stages
    "calculate_lambda(double const**, int, double*, double*)",
    "Check_range(double const**)",
    "makematrix(double const**, double**, double)",
    "Check_det(double const**, double**, double)",
    "Locate_det_zero(double const**, int*)",
    "Nail_det(double const**, int, double, double)",
    "Check_root(double const**, double**, double, double*, double*)",
    "Find_JP(double const**, double, double, double**, double*, double*)",
    "Nail_lambda(double const**, int, double, double, double*, double*, double*)",
    // arrays and the fatal reporter
    "vector(int, int)",
    "ivector(int, int)",
    "dvector(int, int)",
    "matrix(int, int, int, int)",
    "dmatrix(int, int, int, int)",
    "submatrix(float**, int, int, int, int, int, int)",
    "free_ivector(int*, int, int)",
    "free_dvector(double*, int, int)",
    "free_dmatrix(double**, int, int, int, int)",
    "nrerror(char const*)",
    // LU
    "ludcmp(double**, int, int*, double*)",
    "lubksb(double**, int, int*, double*)",
    // globals
    "Alphsize",
    "Lambda_UB",
    "r_max_m",
    "c_max_m",
};

// The defined dynamic symbols of `file`, demangled, as `nm -D -C` lists
// them: each line is the address, the type letter and the symbol, which
// may itself hold blanks ("lubksb(double**, int, int*, double*)").
std::set<std::string> defined_dynamic_symbols(const std::string &file) {
  std::set<std::string> names;
  std::string command = "nm -D -C --defined-only '" + file + "'";
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::size_t type = text.find(' ');
    std::size_t symbol = type == std::string::npos ? type : text.find(' ', type + 1);
    names.insert(symbol == std::string::npos ? text : text.substr(symbol + 1));
  }
  pclose(pipe);
  return names;
}

TEST(Symbols, DynamicTableHoldsExactlyTheExportsWithTheirSignatures) {
  std::set<std::string> got = defined_dynamic_symbols(SCORE_LAMBDA_LIBRARY_FILE);
  ASSERT_FALSE(got.empty()) << "nm listed nothing for " << SCORE_LAMBDA_LIBRARY_FILE;
  std::set<std::string> expected(std::begin(kExported), std::end(kExported));
  for (const std::string &name : got) EXPECT_EQ(expected.count(name), 1u) << "also exported: " << name;
  for (const std::string &name : expected) EXPECT_EQ(got.count(name), 1u) << "not exported: " << name;
}

}  // namespace
