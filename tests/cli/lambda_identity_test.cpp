// For 20 x 20 matrices the tool must print the very double process_array
// returns. Each bundled amino-acid matrix is read here by a reader of its
// own, handed to process_array, and compared bit for bit with what the tool
// prints (%.17g reads back to the same double) for the built-in copy and
// for the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_tool.hpp"
#include "score_lambda/score_lambda.h"

namespace {

const std::string kOrder = "ARNDCQEGHILKMFPSTWYV";

// The 20 x 20 amino-acid block of a labelled matrix file, rows and columns
// in kOrder; empty when some pair is missing.
std::vector<double> amino_acid_block(const std::string &path) {
  std::ifstream f(path);
  std::string line, header;
  std::vector<double> m(400, 0.0);
  int filled = 0;
  while (std::getline(f, line)) {
    std::istringstream tokens(line);
    std::string first;
    if (!(tokens >> first) || first[0] == '#') continue;
    if (header.empty()) {
      header = first;
      for (std::string letter; tokens >> letter;) header += letter;
      continue;
    }
    std::size_t row = kOrder.find(first[0]);
    for (std::size_t c = 0; c < header.size(); c++) {
      double score = 0;
      tokens >> score;
      std::size_t column = kOrder.find(header[c]);
      if (row != std::string::npos && column != std::string::npos) {
        m[row * 20 + column] = score;
        filled++;
      }
    }
  }
  return filled == 400 ? m : std::vector<double>();
}

std::uint64_t bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// The lambda in the summary line "NAME: lambda = X\n" that output `out`
// begins with; false when the line says there is none.
bool printed_lambda(const std::string &out, double *lambda) {
  std::size_t at = out.find(": lambda = ");
  if (at == std::string::npos || at > out.find('\n')) return false;
  *lambda = std::strtod(out.c_str() + at + 11, nullptr);
  return true;
}

TEST(LambdaIdentity, ToolPrintsProcessArraysDouble) {
  const struct {
    const char *name;
    const char *lambda;  // as the tool prints it; "" for none
  } cases[] = {
      {"BLOSUM45", "0.23347158257967326"}, {"BLOSUM50", "0.23697257932224525"},
      {"BLOSUM62", "0.3240321673481027"},  {"BLOSUM80", "0.23162657103189543"},
      {"BLOSUM90", "0.341771055848478"},   {"PAM30", "0.34663730961036221"},
      {"PAM70", "0.34209848781510849"},    {"PAM250", ""},
  };
  for (const auto &c : cases) {
    const std::string path = std::string(SCORE_LAMBDA_MATRIX_DIR) + "/" + c.name;
    std::vector<double> block = amino_acid_block(path);
    ASSERT_EQ(block.size(), 400u) << c.name;
    const double expected = process_array(block.data(), 20);

    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--matrix", c.name}, std::vector<std::string>{path}}) {
      ToolRun r = run_tool(args);
      double printed = 0;
      if (*c.lambda == '\0') {
        EXPECT_EQ(expected, -1.0) << c.name;
        EXPECT_FALSE(printed_lambda(r.out, &printed)) << c.name << ": " << r.out;
        EXPECT_EQ(r.exit_status, 1) << c.name;
        continue;
      }
      ASSERT_TRUE(printed_lambda(r.out, &printed)) << c.name << ": " << r.out;
      EXPECT_EQ(bits(printed), bits(expected)) << c.name << " " << args.back();
      EXPECT_NE(r.out.find(std::string("lambda = ") + c.lambda + " nats per score unit\n"),
                std::string::npos)
          << c.name << ": " << r.out;
      EXPECT_EQ(r.exit_status, 0) << c.name;
    }
  }
}

}  // namespace
